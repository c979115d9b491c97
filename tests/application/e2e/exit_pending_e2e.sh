#!/usr/bin/env bash
# Quits the real program through File > Exit while the registration service
# keeps its answer to the device list back: the program must end by itself,
# with status 0 and long before the package's own time-out, instead of
# waiting for a reply nobody needs any more. The program finds the stand-in
# "app_adapter" package in its site-packages and the stand-in service on
# 127.0.0.1; otherwise the set-up is that of e2e_common.sh.
#
# Usage: exit_pending_e2e.sh <corvantilex> <cvx_e2e_prepare> <catalogue>
#                            <cvx_demo_prepare> <regserver_standin.py> <stand-in package folder>
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"

if [ "${1:-}" = "--inner" ]; then
    tmp="$2"; port="$3"
    e2e_start "$tmp"
    # The list is read once the window is up: wait until the service has
    # been asked (and keeps its answer back).
    asked=""
    for _ in $(seq 1 100); do
        asked=$(python3 -c 'import json, sys, urllib.request
log = json.load(urllib.request.urlopen("http://127.0.0.1:%s/control/log" % sys.argv[1], timeout=5))
print(sum(1 for e in log if e["path"] == "/adapter/devices"))' "$port")
        [ "$asked" -ge 1 ] && break
        sleep 0.1
    done
    [ "$asked" -ge 1 ] || { echo "FAIL: the program never asked for the device list"; kill "$pid"; exit 1; }
    sleep 0.5
    read -r X Y W H < <(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
    t0=$(date +%s%N)
    # File, then E&xit; asked again (at most three times) while the main
    # window is still there, as a key may reach a window not ready for it.
    for _ in 1 2 3; do
        xdotool mousemove $((X + W - 40)) $((Y + 12)) click 1
        sleep 0.3
        xdotool key alt+f
        sleep 0.7
        xdotool key x
        for _ in $(seq 1 30); do
            kill -0 "$pid" 2>/dev/null || break 2
            xwininfo -id "$id" 2>/dev/null | grep -q IsViewable || break 2
            sleep 0.1
        done
        xdotool key Escape
    done
    # The package gives up after 10 s: the program must be gone well before.
    for _ in $(seq 1 60); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    ms=$(( ($(date +%s%N) - t0) / 1000000 ))
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: still running ${ms} ms after File > Exit while the list read was outstanding"
        kill -9 "$pid" 2>/dev/null || true
        cat "$tmp/program.log"
        exit 1
    fi
    status=0
    wait "$pid" || status=$?
    echo "ended after ${ms} ms with status ${status}"
    if [ "$status" != 0 ]; then cat "$tmp/program.log"; echo "FAIL"; exit 1; fi
    echo "PASS"
    exit 0
fi

bin="$1"; prepare="$2"; catalogue="$3"; demo_prepare="$4"; standin="$5"; package="$6"
e2e_setup "$bin" "$prepare" "$catalogue"
rm -f "$tmp/QTX5000--e2e.qdx"
"$prepare" "$tmp" 100
mkdir -p "$tmp/prog/site-packages"
cp -r "$package/app_adapter" "$tmp/prog/site-packages/"
cat >"$tmp/service.json" <<'JSON'
{"devices": [{"id": "QL4711.lab.local", "name": "Pellix 4711", "state": 1, "family": 2, "type": 4,
              "ip": "127.0.0.1", "port": 9, "host": "localhost", "serial_number": 4711}],
 "faults": {"devices": {"mode": "hang", "seconds": 60}}}
JSON
python3 -u "$standin" --forever --config "$tmp/service.json" >"$tmp/service.log" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true; rm -rf "$tmp"' EXIT
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$tmp/service.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the stand-in service did not start"; cat "$tmp/service.log"; exit 1; }
# The settings name the stand-in service.
"$demo_prepare" "$tmp" "$port"
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" --inner "$tmp" "$port"
