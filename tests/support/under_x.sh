#!/bin/sh
# Runs a window test program on a virtual X server of the given screen size,
# where windows get the sizes and fonts of a real display. Skips (77) when no
# virtual X server is installed; otherwise exits with the program's status,
# or 1 when the server does not start.
#   under_x.sh WIDTHxHEIGHT program [arguments...]
# The server is this script's own: it takes a display number no other server
# listens on (it tries each in turn and keeps the first where every socket
# is its own, whatever lock files it can see, and makes none), lets in only
# clients with the cookie made for it, and ends with the script. It listens
# on its abstract socket alone, which the X libraries try first, so that it
# makes nothing in /tmp/.X11-unix either (a folder a fresh system may not
# have yet). Everything the script and the program write outside their own
# folders goes in one folder removed at the end.
set -eu
screen=$1
shift
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed: skipped"; exit 77; }
command -v xauth >/dev/null 2>&1 || { echo "xauth not installed: skipped"; exit 77; }
# A checked build runs these tests offscreen only: on X, the keyboard and
# message-bus libraries under Qt read past strings and keep blocks of their
# own, which its checks would report as ours.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  echo "checked build: skipped on X"
  exit 77
fi
# Seconds the server may take to start on a loaded machine.
bound=${QUORVAN_X_START_SECONDS:-60}

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvan-x-XXXXXX")
server=
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# Test processes that drop to another user pass through it and the program's
# temporary folder to their own folders; only the owner lists them.
chmod 711 "$work"
mkdir -m 700 "$work/runtime"
mkdir -m 711 "$work/tmp"

# The cookie, in the server's file and then, once its number is known, for
# the clients.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
[ ${#cookie} -eq 32 ] || { echo "under_x.sh: no random cookie could be made" >&2; exit 1; }
auth=$work/auth
: >"$auth"
chmod 600 "$auth"
xauth -q -f "$auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

# The server writes the number it took to the file given as its descriptor 3
# once it listens.
: >"$work/display"
Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -nolisten unix -screen 0 "${screen}x24" \
  3>"$work/display" >"$work/server.log" 2>&1 </dev/null &
server=$!
waited=0
while :; do
  number=$(tr -dc 0-9 <"$work/display")
  if [ -n "$number" ] && [ "$(wc -l <"$work/display")" -ge 1 ]; then
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    wait "$server" 2>/dev/null && status=0 || status=$?
    server=
    echo "under_x.sh: the X server ended before it listened (status $status):" >&2
    sed 's/^/  /' "$work/server.log" >&2
    exit 1
  fi
  if [ "$waited" -ge $((bound * 10)) ]; then
    echo "under_x.sh: the X server did not start within $bound s:" >&2
    sed 's/^/  /' "$work/server.log" >&2
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done
xauth -q -f "$auth" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"

# The program's temporary folders are made inside this one, so that a test
# that dies leaves none behind.
status=0
# QUORVAN_X_SERVER names the server's process, for the test of a display
# that goes away.
DISPLAY=:$number XAUTHORITY=$auth XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp QT_QPA_PLATFORM=xcb \
  QUORVAN_X_SERVER=$server "$@" || status=$?
exit "$status"
