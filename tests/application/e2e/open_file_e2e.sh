#!/usr/bin/env bash
# Runs the real program under Xvfb with a 65,535-record data file as its
# argument, then checks the window caption and that the chart area holds a
# drawing. Set-up as in e2e_common.sh.
#
# Usage: open_file_e2e.sh <corvantilex> <cvx_e2e_prepare> <catalogue> [<screenshot copy>]
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"

# Distinct colours in the chart part of a window image.
chart_colours() {
    local w h
    read -r w h < <(identify -format '%w %h\n' "$1")
    convert "$1" -crop "$((w * 6 / 10))x$((h * 4 / 10))+$((w / 20))+$((h * 3 / 10))" +repage -format '%k' info:
}

if [ "${1:-}" = "--inner" ]; then
    tmp="$2"
    e2e_start "$tmp"
    echo "window $id: $(xwininfo -id "$id" | grep -F 'xwininfo:')"
    # The chart is drawn after the caption is set: look until it shows.
    for _ in $(seq 1 45); do
        sleep 1
        import -window "$id" "$tmp/shot.png"
        [ "$(chart_colours "$tmp/shot.png")" -ge 20 ] && break
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit 0
fi

bin="$1"; prepare="$2"; catalogue="$3"; copy="${4:-}"
e2e_setup "$bin" "$prepare" "$catalogue"

xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" --inner "$tmp"

[ -n "$copy" ] && cp "$tmp/shot.png" "$copy"
colours=$(chart_colours "$tmp/shot.png")
echo "${colours} colours in the chart area"
if [ "$colours" -lt 20 ]; then
    echo "FAIL: the chart area is (nearly) empty"
    exit 1
fi
echo "PASS"
