#!/bin/sh
# Runs a window test program on a virtual X server of the given screen size,
# where windows get the sizes and fonts of a real display. Skips (77) when no
# virtual X server is installed.
#   under_x.sh WIDTHxHEIGHT program [arguments...]
set -eu
screen=$1
shift
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }
# A checked build runs these tests offscreen only: on X, the keyboard and
# message-bus libraries under Qt read past strings and keep blocks of their
# own, which its checks would report as ours.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  echo "checked build: skipped on X"
  exit 77
fi
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" "$@"
