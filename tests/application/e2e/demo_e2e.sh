#!/usr/bin/env bash
# Runs the demonstration laboratory exactly as a user starts it (scripts/demo,
# here on the test build at hand, without building) under Xvfb. Both
# simulated instruments must be in the instrument list: each is marked there
# by its place in the list and fetched with Get data, which must reserve that
# very instrument at the service, end without a message box and leave its
# records on the chart. Quitting (without saving) must end the program and
# the demo with status 0 and stop everything the demo started. The X
# session runs inside a session bus of its own (dbus-run-session), so the
# program never has libdbus launch one for the display.
#
# Usage: demo_e2e.sh <scripts/demo> <test build folder> [<screenshot copy>]
set -euo pipefail

# Distinct colours left of the middle of the chart tab (axes, labels, curves;
# the empty start screen has a plain background there).
chart_colours() {
    local w h
    read -r w h < <(identify -format '%w %h\n' "$1")
    convert "$1" -crop "$((w / 4))x$((h * 4 / 10))+$((w / 20))+$((h * 3 / 10))" +repage -format '%k' info:
}
# Share (in per cent) of the chart tab's pixels that differ between two
# window images.
changed() {
    local w h crop
    read -r w h < <(identify -format '%w %h\n' "$1")
    crop="$((w * 85 / 100))x$((h / 2))+0+$((h / 4))"
    convert "$1" -crop "$crop" +repage "$1.part.png"
    convert "$2" -crop "$crop" +repage "$2.part.png"
    # compare's status tells nothing here; the count may come in exponent
    # form.
    { compare -metric AE -fuzz 10% "$1.part.png" "$2.part.png" null: 2>&1 || true; } |
        awk -v n="$((w * 85 / 100 * (h / 2)))" 'NR == 1 {printf "%d\n", $1 * 100 / n}'
}

if [ "${1:-}" = "--inner" ]; then
    demo="$2"; build="$3"; tmp="$4"
    : >"$tmp/demo.log"
    bash "$demo" --no-build --build-dir "$build" >"$tmp/demo.log" 2>&1 &
    demo_pid=$!
    fail() {
        echo "FAIL: $*"
        import -window root "$tmp/failure.png" 2>/dev/null || true
        local program
        program=$(pgrep -P "$demo_pid" -x corvantilex || true)
        [ -n "$program" ] && kill "$program" 2>/dev/null
        wait "$demo_pid" 2>/dev/null || true
        echo "--- demo output"
        cat "$tmp/demo.log"
        exit 1
    }
    # Waits up to the given seconds for a condition, while the demo runs.
    within() {
        local end=$((SECONDS + $1))
        shift
        while [ "$SECONDS" -lt "$end" ]; do
            "$@" && return 0
            kill -0 "$demo_pid" 2>/dev/null || return 1
            sleep 0.2
        done
        return 1
    }
    # How often the stand-in service was asked the given call ("devices ",
    # "socket <device id>", "release <device id>").
    called() {
        python3 - "$service_port" "$1" <<'EOF'
import json, sys, urllib.request
log = json.load(urllib.request.urlopen("http://127.0.0.1:%s/control/log" % sys.argv[1], timeout=10))
calls = [e["path"][len("/adapter/"):] + " " + e.get("json", {}).get("id", "")
         for e in log if e["path"].startswith("/adapter/")]
print(calls.count(sys.argv[2]))
EOF
    }
    # A window of the program with this title, shown.
    showing() {
        local w
        for w in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": " | awk '{print $1}'); do
            xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && return 0
        done
        return 1
    }

    # The demo names its service, then starts the program.
    service_port=""
    ports=""
    laboratory() {
        service_port=$(sed -n 's/^registration service: 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/demo.log")
        [ -n "$service_port" ]
    }
    within 120 laboratory || fail "the demo did not start its laboratory"
    ports=$(sed -n 's/^[A-Za-z].*: 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/demo.log" | tr '\n' ' ')
    folder=$(sed -n 's/^settings and data: //p' "$tmp/demo.log")
    id=""
    main_window() {
        id=$(xwininfo -root -tree 2>/dev/null | grep -F '"Tovek Corvantilex' | awk '{print $1}' | head -n 1 || true)
        [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable
    }
    within 120 main_window || fail "no main window"
    listed() { [ "$(called 'devices ')" -ge 1 ]; }
    within 60 listed || fail "the program never asked the service for its instruments"
    echo "listed after $SECONDS s"
    read -r X Y < <(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')
    sleep 1
    import -window "$id" "$tmp/start.png"

    # Another program takes the device at place n at the service (its
    # state in the list changes).
    taken_elsewhere() {
        python3 - "$service_port" "$1" <<'EOF'
import json, sys, urllib.request
base = "http://127.0.0.1:%s/control/" % sys.argv[1]
devices = json.load(urllib.request.urlopen(base + "devices", timeout=10))
devices[int(sys.argv[2]) - 1]["holder"] = "Other - op-2 - PC-2"
urllib.request.urlopen(urllib.request.Request(base + "config", data=json.dumps({"devices": devices}).encode(),
                                              method="POST"), timeout=10).read()
EOF
    }
    # Marks the instrument at place n (1, 2, ...) of the list: opens the
    # list (the combo box at the left of the tool bar), takes the first
    # entry and moves down to the n-th. The keys do the same on the closed
    # combo box, should the list not open in time. With a second place
    # given, the device there changes its state at the service just before
    # the list opens, so that the read of the list made at opening brings
    # news while the list is open.
    mark() {
        local reads
        if [ -n "${2:-}" ]; then
            taken_elsewhere "$2"
            reads=$(called 'devices ')
        fi
        xdotool mousemove $((X + 120)) $((Y + 40)) click 1
        within 10 showing Corvantilex || echo "the list did not open"
        if [ -n "${2:-}" ]; then
            read_again() { [ "$(called 'devices ')" -gt "$reads" ]; }
            within 10 read_again || echo "no read of the list while it was open"
            # The answer reaches the program a little after the service
            # logged the question; a loaded machine takes its time.
            sleep 2
        fi
        sleep 0.3
        import -window root "$tmp/list-$1.png"
        xdotool key Home
        for _ in $(seq 2 "$1"); do xdotool key Down; done
        xdotool key Return
        closed() { ! showing Corvantilex; }
        within 10 closed || fail "the list stays open"
    }
    # Get data for the marked instrument, which must be this device; an
    # unsaved-data question before it is answered No.
    get_data() {
        local dev="$1" reserved released t0=$SECONDS
        reserved=$(called "socket $dev")
        released=$(called "release $dev")
        xdotool key ctrl+g
        reserving() {
            if showing Confirm; then xdotool key alt+n; fi
            [ "$(called "socket $dev")" -gt "$reserved" ]
        }
        # Asked once: the device marked must be the one reserved, also when
        # the list learnt new states while it was open.
        within 30 reserving || fail "Get data did not reserve $dev (another device reserved, or not in the list?)"
        # The instrument is released once the download has been taken over;
        # a message box would hold it.
        releasing() { [ "$(called "release $dev")" -gt "$released" ]; }
        within 120 releasing || fail "the download from $dev did not end (a message box?)"
        echo "$dev: fetched in $((SECONDS - t0)) s"
    }
    # The chart tab shows records, and not the picture given.
    charted() {
        import -window "$id" "$1"
        [ "$(chart_colours "$1")" -ge 20 ] && [ "$(changed "$1" "$2")" -ge 5 ]
    }

    mark 1
    get_data QL4711.lab.local
    within 30 charted "$tmp/pellix.png" "$tmp/start.png" || fail "no Pellix records on the chart"
    echo "Pellix: $(chart_colours "$tmp/pellix.png") colours"
    mark 2 1
    get_data WX1701.lab.local
    within 30 charted "$tmp/wearix.png" "$tmp/pellix.png" || fail "no Wearix records on the chart"
    echo "Wearix: $(chart_colours "$tmp/wearix.png") colours, $(changed "$tmp/wearix.png" "$tmp/pellix.png") % changed"

    # Quit; the data were not saved. Escape and the window manager's close
    # requests (of the question and of the main window) leave the question
    # open and the program running with its records; No then quits.
    xdotool mousemove $((X + 600)) $((Y + 10)) click 1
    sleep 0.3
    xdotool key ctrl+q
    asked() { showing Confirm; }
    within 20 asked || fail "no save question at the end"
    question=$(xwininfo -root -tree | grep -F '"Confirm": ' | awk '{print $1}' | head -n 1)
    sleep 0.5
    xdotool key Escape
    sleep 1.5
    asked || fail "Escape answered the save question"
    main_window || fail "Escape closed the program with its data unsaved"
    python3 "$(dirname "$0")/close_request.py" "$question"
    sleep 1.5
    asked || fail "the close button answered the save question"
    main_window || fail "the close button closed the program with its data unsaved"
    # The main window's own close button, while it asks: the same.
    python3 "$(dirname "$0")/close_request.py" "$id"
    sleep 1.5
    asked || fail "the main window's close button answered the save question"
    main_window || fail "the main window's close button closed the program with its data unsaved"
    import -window "$id" "$tmp/kept.png"
    [ "$(chart_colours "$tmp/kept.png")" -ge 20 ] || fail "the records left the chart while the question was open"
    xdotool key alt+n
    for _ in $(seq 1 200); do
        kill -0 "$demo_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$demo_pid" 2>/dev/null; then fail "the program did not end"; fi
    status=0
    wait "$demo_pid" || status=$?
    [ "$status" = 0 ] || { cat "$tmp/demo.log"; echo "FAIL: the demo ended with status $status"; exit 1; }
    for p in $ports; do
        if python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 2)' "$p" 2>/dev/null; then
            echo "FAIL: port $p still answers after the demo ended"
            exit 1
        fi
    done
    [ -n "$folder" ] && [ -e "$folder" ] && { echo "FAIL: $folder left behind"; exit 1; }
    exit 0
fi

demo="$1"; build="$2"; copy="${3:-}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset QT_QPA_PLATFORM
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" --inner "$demo" "$build" "$tmp" || status=$?
if [ "$status" != 0 ]; then
    [ -n "$copy" ] && [ -f "$tmp/failure.png" ] && cp "$tmp/failure.png" "${copy%.png}-failure.png"
    exit "$status"
fi
[ -n "$copy" ] && cp "$tmp/wearix.png" "$copy"
echo "PASS"
