#!/bin/sh
# Runs the desktop program under a virtual X server (see gui_smoke.cmake).
# Without Xvfb the run is skipped (exit 77) on a developer's machine, and
# fails where CI is set: there the test must really run.
# The server is started here rather than through xvfb-run so that it is
# waited for when it ends: it takes its lock file and socket with it, and
# the X socket folder goes too when this run made it. What the program
# makes in the temporary folder (Qt's runtime directory) goes in a scratch
# folder removed at exit.
# Usage: gui_smoke.sh PROGRAM SCREENSHOT
if ! command -v Xvfb >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then
        echo "gui_smoke: Xvfb is missing (scripts/setup installs xvfb)"
        exit 1
    fi
    echo "gui_smoke: Xvfb is missing: skipped"
    exit 77
fi
x11_dir=/tmp/.X11-unix
had_x11_dir=0
[ -d "$x11_dir" ] && had_x11_dir=1
scratch=$(mktemp -d) || exit 1
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    [ $had_x11_dir = 1 ] || rmdir "$x11_dir" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The server writes its display number to the pipe once it takes clients.
mkfifo "$scratch/display" || exit 1
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/server.log" &
server=$!
read -r display <"$scratch/display"
if [ -z "$display" ]; then
    echo "gui_smoke: Xvfb did not start"
    cat "$scratch/server.log"
    exit 1
fi
mkdir -m 700 "$scratch/runtime"
TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS=detect_leaks=0 VEK_SMOKE_SCREENSHOT="$2" "$1"
