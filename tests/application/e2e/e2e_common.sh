# Shared by the end-to-end scripts (sourced, not run).
#
# The program is copied into a folder of its own, so it finds no
# registration-service package (the common case of a workstation that only
# opens files), and HOME and the XDG folders point into a temporary folder
# with seeded settings and a 65,535-record data file, so no wizard appears.
# Each script runs its X session inside a session bus of its own
# (dbus-run-session): without one, the program's start asks libdbus to
# launch a bus for the display, and that child can hang the run.

# e2e_setup <corvantilex> <cvx_e2e_prepare> <catalogue>: sets tmp.
e2e_setup() {
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    mkdir -p "$tmp/prog" "$tmp/home" "$tmp/config" "$tmp/share" "$tmp/cache"
    cp "$1" "$tmp/prog/corvantilex"
    cp "$3" "$tmp/prog/"
    export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/share" XDG_CACHE_HOME="$tmp/cache"
    unset QT_QPA_PLATFORM
    "$2" "$tmp"
}

# e2e_start <tmp>: starts the program on the data file (inside Xvfb) and
# waits for its main window; sets pid and id, fails when no window comes.
e2e_start() {
    cd "$1/prog"
    QT_QPA_PLATFORM=xcb ./corvantilex "$1/QTX5000--e2e.qdx" >"$1/program.log" 2>&1 &
    pid=$!
    id=""
    # Generous: a loaded machine takes long to start the program and its Python engine.
    for _ in $(seq 1 600); do
        id=$(xwininfo -root -tree 2>/dev/null | grep -F '[QTX5000--e2e.qdx]' | awk '{print $1}' | head -n 1 || true)
        [ -n "$id" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$id" ]; then
        echo "FAIL: no window with the caption [QTX5000--e2e.qdx]"
        xwininfo -root -tree | grep -i tovek || true
        cat "$1/program.log"
        kill "$pid" 2>/dev/null || true
        exit 1
    fi
}
