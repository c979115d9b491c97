#!/usr/bin/env bash
# Runs the real program under Xvfb with a data file and quits it, once per
# way a user leaves it: File > Exit and Ctrl+Q, with the spectrum window
# docked, floating and closed, and with the About box open. Every run must
# end by itself with exit status 0 (a crash at exit ends with 139; a window
# left open keeps the process running). Set-up as in e2e_common.sh.
#
# Usage: exit_e2e.sh <corvantilex> <cvx_e2e_prepare> <catalogue>
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"

if [ "${1:-}" = "--inner" ]; then
    tmp="$2"
    failures=0

    floating() { xwininfo -root -children | grep -q '"Alpha Spectrum'; }
    about_open() { xwininfo -root -children | grep -q '"About"'; }
    # Waits up to 5 s for a condition.
    within() {
        for _ in $(seq 1 50); do
            "$@" && return 0
            sleep 0.1
        done
        return 1
    }
    focus_main() {
        read -r X Y W H < <(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
            /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
        # An empty spot of the menu bar: the main window takes the keyboard.
        xdotool mousemove $((X + W - 40)) $((Y + 12)) click 1
        sleep 0.3
    }
    # The quit itself: the menu (File, then E&xit) or the shortcut. On a
    # loaded machine a key can reach a window that is not ready for it: while
    # the main window is still there the quit is asked for again (at most
    # three times); a window gone with the process still running is the
    # fault this looks for and is never retried.
    main_there() { xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable"; }
    quit_by() {
        local attempt
        for attempt in 1 2 3; do
            focus_main
            if [ "$1" = menu ]; then
                xdotool key alt+f
                sleep 0.7
                xdotool key x
            else
                xdotool key ctrl+q
            fi
            for _ in $(seq 1 50); do
                kill -0 "$pid" 2>/dev/null || return 0
                main_there || return 0
                sleep 0.1
            done
            xdotool key Escape
        done
    }
    # Waits up to 20 s for the program to end; sets status to its exit
    # status (124 when it did not end). Not in a subshell: only this shell
    # can wait for its child.
    ended() {
        for _ in $(seq 1 200); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill -9 "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            status=124
            return
        fi
        status=0
        wait "$pid" || status=$?
    }
    check() {  # name, status
        if [ "$2" = 0 ]; then
            echo "ok: $1"
        else
            echo "FAIL: $1 ended with status $2"
            cat "$tmp/program.log"
            failures=$((failures + 1))
        fi
    }

    for run in docked:menu floating:ctrlq closed:ctrlq about:menu; do
        spectrum=${run%%:*}
        way=${run##*:}
        t0=$(date +%s%N)
        e2e_start "$tmp"
        echo "up after $(( ($(date +%s%N) - t0) / 1000000 )) ms"
        sleep 1
        focus_main
        case "$spectrum" in
        docked | floating | closed)
            xdotool key ctrl+p
            sleep 1.5
            if floating; then echo "FAIL: the shown spectrum window is not docked"; failures=$((failures + 1)); fi
            ;;
        esac
        case "$spectrum" in
        floating)
            # A double click on its title bar (top of the panel) floats it.
            for _ in 1 2 3; do
                xdotool mousemove $((X + W - 320)) $((Y + 99)) click --repeat 2 --delay 80 1
                within floating && break
            done
            floating || { echo "FAIL: the spectrum window did not float"; failures=$((failures + 1)); }
            ;;
        closed)
            focus_main
            xdotool key ctrl+p
            sleep 0.5
            ;;
        about)
            for _ in 1 2 3; do
                focus_main
                xdotool key alt+h
                sleep 0.7
                xdotool key a
                within about_open && break
                xdotool key Escape
            done
            about_open || { echo "FAIL: the About box did not open"; failures=$((failures + 1)); }
            ;;
        esac
        quit_by "$way"
        ended
        check "$spectrum spectrum, quit by $way" "$status"
    done
    [ "$failures" = 0 ] && echo "PASS"
    exit "$failures"
fi

bin="$1"; prepare="$2"; catalogue="$3"
e2e_setup "$bin" "$prepare" "$catalogue"
# A small data file: the runs are about leaving, not about loading.
rm -f "$tmp/QTX5000--e2e.qdx"
"$prepare" "$tmp" 2000
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" --inner "$tmp"
