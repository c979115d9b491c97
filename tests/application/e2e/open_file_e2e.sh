#!/usr/bin/env bash
# Runs the real program under Xvfb with a 65,535-record data file as its
# argument, then checks the window caption and that the chart area holds a
# drawing. The program is copied into a folder of its own, so it finds no
# registration-service package (the common case of a workstation that only
# opens files), and HOME and the XDG folders point into a temporary folder
# with seeded settings, so no wizard appears.
#
# Usage: open_file_e2e.sh <corvantilex> <cvx_e2e_prepare> <catalogue> [<screenshot copy>]
set -euo pipefail

# Distinct colours in the chart part of a window image.
chart_colours() {
    local w h
    read -r w h < <(identify -format '%w %h\n' "$1")
    convert "$1" -crop "$((w * 6 / 10))x$((h * 4 / 10))+$((w / 20))+$((h * 3 / 10))" +repage -format '%k' info:
}

if [ "${1:-}" = "--inner" ]; then
    tmp="$2"
    cd "$tmp/prog"
    QT_QPA_PLATFORM=xcb ./corvantilex "$tmp/QTX5000--e2e.qdx" >"$tmp/program.log" 2>&1 &
    pid=$!
    id=""
    for _ in $(seq 1 150); do
        id=$(xwininfo -root -tree 2>/dev/null | grep -F '[QTX5000--e2e.qdx]' | awk '{print $1}' | head -n 1 || true)
        [ -n "$id" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$id" ]; then
        echo "FAIL: no window with the caption [QTX5000--e2e.qdx]"
        xwininfo -root -tree | grep -i tovek || true
        cat "$tmp/program.log"
        kill "$pid" 2>/dev/null || true
        exit 1
    fi
    echo "window $id: $(xwininfo -id "$id" | grep -F 'xwininfo:')"
    # The chart is drawn after the caption is set: look until it shows.
    for _ in $(seq 1 25); do
        sleep 1
        import -window "$id" "$tmp/shot.png"
        [ "$(chart_colours "$tmp/shot.png")" -ge 20 ] && break
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit 0
fi

bin="$1"; prepare="$2"; catalogue="$3"; copy="${4:-}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/prog" "$tmp/home" "$tmp/config" "$tmp/share" "$tmp/cache"
cp "$bin" "$tmp/prog/corvantilex"
cp "$catalogue" "$tmp/prog/"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/share" XDG_CACHE_HOME="$tmp/cache"
unset QT_QPA_PLATFORM
"$prepare" "$tmp"

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inner "$tmp"

[ -n "$copy" ] && cp "$tmp/shot.png" "$copy"
colours=$(chart_colours "$tmp/shot.png")
echo "${colours} colours in the chart area"
if [ "$colours" -lt 20 ]; then
    echo "FAIL: the chart area is (nearly) empty"
    exit 1
fi
echo "PASS"
