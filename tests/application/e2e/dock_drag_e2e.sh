#!/usr/bin/env bash
# Runs the real program under Xvfb with a 65,535-record data file, shows the
# spectrum window (docked in the panel beside the chart), floats it with a
# double click on its title bar, drags it by the title bar and lets it go
# beside the panel (it stays a window of its own), then drags it onto the
# panel and lets it go there (it is docked again: no window of its own).
# No window manager runs, so Qt draws the title bars and xdotool drives the
# mouse directly. Set-up as in e2e_common.sh.
#
# Usage: dock_drag_e2e.sh <corvantilex> <cvx_e2e_prepare> <catalogue> [<screenshot folder>]
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"

if [ "${1:-}" = "--inner" ]; then
    tmp="$2"
    shots="${3:-}"
    e2e_start "$tmp"
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    sleep 3
    read -r X Y W H < <(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
    # The spectrum window: a window of its own when floating, none when docked.
    floating() { xwininfo -root -children | grep -q '"Alpha Spectrum'; }
    shot() { if [ -n "$shots" ]; then import -window root "$shots/$1.png"; fi; }
    drag() {  # x0 y0 x1 y1: press, move in steps with the button held, release
        local i
        xdotool mousemove "$1" "$2" mousedown 1
        for i in 1 2 3 4 5 6 7 8; do
            xdotool mousemove $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
            sleep 0.1
        done
        sleep 0.5
    }
    # Show the spectrum window (Ctrl+P on the main window).
    xdotool mousemove $((X + W / 2)) $((Y + 20)) click 1
    sleep 0.3
    xdotool key ctrl+p
    sleep 2
    if floating; then echo "FAIL: the shown spectrum window is not docked"; exit 1; fi
    shot docked
    # Its title bar lies at the top of the panel on the right of the chart tab.
    xdotool mousemove $((X + W - 320)) $((Y + 99)) click --repeat 2 --delay 80 1
    sleep 1.5
    floating || { echo "FAIL: a double click on the title did not float the window"; exit 1; }
    read -r sx sy < <(xwininfo -root -children | grep '"Alpha Spectrum' | head -n 1 |
        sed -E 's/.* [0-9]+x[0-9]+\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2/')
    # Beside the panel: still floating.
    drag $((sx + 60)) $((sy + 8)) $((X + 60)) $((Y - 60))
    shot dragging
    xdotool mouseup 1
    sleep 1
    floating || { echo "FAIL: a drop beside the panel docked the window"; exit 1; }
    read -r sx sy < <(xwininfo -root -children | grep '"Alpha Spectrum' | head -n 1 |
        sed -E 's/.* [0-9]+x[0-9]+\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2/')
    # Onto the panel (it opens when the drag starts): docked.
    drag $((sx + 60)) $((sy + 8)) $((X + W - 200)) $((Y + H / 2))
    shot over-panel
    xdotool mouseup 1
    sleep 1.5
    shot dropped
    if floating; then echo "FAIL: a drop on the panel left the window floating"; exit 1; fi
    echo "PASS"
    exit 0
fi

bin="$1"; prepare="$2"; catalogue="$3"; shots="${4:-}"
e2e_setup "$bin" "$prepare" "$catalogue"
if [ -n "$shots" ]; then mkdir -p "$shots"; fi
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" --inner "$tmp" "$shots"
