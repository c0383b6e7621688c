#!/usr/bin/env bash
# tests/support/under_x.sh beside other X servers whose lock files and
# socket files it cannot see (as in a container or a chroot): servers of
# another cookie and a 64x64 screen hold the first display numbers, each
# behind a /tmp of its own in a network namespace of the test's own, or,
# where namespaces are refused, on the numbers free here with no lock or
# socket file. The program under_x.sh runs must reach under_x.sh's own
# server, of the size asked, with its cookie, and a client without it is
# refused; the server and every file of the run are gone at its end, and
# nothing is left in /tmp/.X11-unix. Besides: the program's status comes
# back, a server that does not start fails the run with the reason, and a
# checked build is skipped.
#   under_x_test.sh path/to/under_x.sh
set -uo pipefail
under_x=$(realpath "${1:?usage: under_x_test.sh path/to/under_x.sh}")

for tool in Xvfb xauth python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Connects to $DISPLAY's abstract socket, as the X libraries do first, with
# the cookie XAUTHORITY holds for that number, and prints the first screen's
# size; exits 1 with the server's answer when it refuses. Then tries again
# without the cookie and says whether the server let it in.
cat >"$work/probe.py" <<'PY'
import os, socket, struct, sys
number = os.environ["DISPLAY"].split(":")[1].split(".")[0]
data = open(os.environ["XAUTHORITY"], "rb").read()
at, cookie = 0, b""
while at < len(data):
    at += 2
    fields = []
    for _ in range(4):
        (n,) = struct.unpack(">H", data[at:at + 2])
        fields.append(data[at + 2:at + 2 + n])
        at += 2 + n
    if fields[1].decode() == number and fields[2] == b"MIT-MAGIC-COOKIE-1":
        cookie = fields[3]
pad = lambda b: b + b"\0" * (-len(b) % 4)
def connect(name, cookie):
    s = socket.socket(socket.AF_UNIX)
    s.connect("\0/tmp/.X11-unix/X" + number)
    s.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, len(name), len(cookie)) + pad(name) + pad(cookie))
    def take(n):
        got = b""
        while len(got) < n:
            part = s.recv(n - len(got))
            if not part:
                sys.exit("the server closed the connection")
            got += part
        return got
    status, reason, _, _, length = struct.unpack("<BBHHH", take(8))
    rest = take(length * 4)
    s.close()
    return status, reason, rest
status, reason, rest = connect(b"MIT-MAGIC-COOKIE-1", cookie)
if status != 1:
    sys.exit("refused: " + rest[:reason].decode(errors="replace"))
vendor, formats = struct.unpack("<H", rest[16:18])[0], rest[21]
screen = 32 + len(pad(b"x" * vendor)) + 8 * formats
width, height = struct.unpack("<HH", rest[screen + 20:screen + 24])
print(f"display {number} screen {width}x{height}")
# The server is the other child of the script that started this program.
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        stat = open(f"/proc/{pid}/stat").read()
    except OSError:
        continue
    if stat[stat.index("(") + 1:stat.rindex(")")] == "Xvfb" and int(stat[stat.rindex(")") + 2:].split()[1]) == os.getppid():
        print(f"server process {pid}")
status, reason, rest = connect(b"", b"")
print("without the cookie: " + ("let in" if status == 1 else "refused"))
PY

# The programs run below are no checked builds: in a checked run of the
# suite (ASAN_OPTIONS set) the script is tried as in any other.
unset ASAN_OPTIONS
# What stood in the shared /tmp before: the script's server makes nothing
# there that outlives it (a fresh system, a chroot, has no .X11-unix yet).
x11_before=$(ls -ld /tmp/.X11-unix 2>/dev/null | cut -c1-10)

# The program's status comes back; the server and the script's folder go.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
"$under_x" 320x200 sh -c 'exit 3' >"$work/out" 2>&1
status=$?
[ "$status" -eq 3 ] || fail "the program's status 3 came back as $status: $(cat "$work/out")"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left in its temporary folder: $(ls -A "$TMPDIR")"

# A server that ends at once, and one that never listens, fail the run
# saying so, within the bound.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "no screens found" >&2\nexit 1\n' >"$work/bin/Xvfb"
chmod +x "$work/bin/Xvfb"
PATH=$work/bin:$PATH "$under_x" 320x200 true >"$work/out" 2>&1
status=$?
{ [ "$status" -eq 1 ] && grep -q "the X server ended before it listened" "$work/out" &&
  grep -q "no screens found" "$work/out"; } || fail "a server that ended: status $status, $(cat "$work/out")"
printf '#!/bin/sh\nexec sleep 30\n' >"$work/bin/Xvfb"
start=$SECONDS
QUORVAN_X_START_SECONDS=1 PATH=$work/bin:$PATH "$under_x" 320x200 true >"$work/out" 2>&1
status=$?
{ [ "$status" -eq 1 ] && grep -q "did not start within 1 s" "$work/out" && [ $((SECONDS - start)) -lt 10 ]; } ||
  fail "a server that never listened: status $status after $((SECONDS - start)) s, $(cat "$work/out")"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left in its temporary folder: $(ls -A "$TMPDIR")"

# A checked build's window test is skipped without a server.
ASAN_OPTIONS=detect_leaks=1 "$under_x" 320x200 touch "$work/ran" >"$work/out" 2>&1
status=$?
{ [ "$status" -eq 77 ] && grep -q "skipped" "$work/out" && [ ! -e "$work/ran" ]; } ||
  fail "a checked build: status $status, $(cat "$work/out")"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left in its temporary folder: $(ls -A "$TMPDIR")"

# Beside foreign servers: in namespaces of the test's own where it may
# make them (a user namespace where the test is not root), else, as in a
# chroot, where / is no mount point and they are refused, beside servers
# that share this system's /tmp and display numbers but leave no lock or
# socket file there.
flags=(--net --mount --propagation private)
[ "$(id -u)" -eq 0 ] || flags=(--user --map-root-user "${flags[@]}")
if command -v unshare >/dev/null 2>&1 && unshare "${flags[@]}" true 2>"$work/out"; then
  mode=isolated
  runner=(unshare "${flags[@]}")
else
  mode=shared
  runner=()
  echo "namespaces refused here ($(cat "$work/out" 2>/dev/null || echo "no unshare")):" \
    "the foreign servers share this system's /tmp and display numbers, with no lock or socket file"
fi
cp "$under_x" "$work/under_x.sh"

cat >"$work/inside.sh" <<'SH'
set -u
mode=$1
# The test's folder may lie in /tmp, which is covered below: it is reached
# through the current folder until it is mounted again.
cd "$2"
listening() { grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix; }
: >foreign.auth
xauth -q -f foreign.auth add :0 MIT-MAGIC-COOKIE-1 0123456789abcdef0123456789abcdef
foreign=
if [ "$mode" = isolated ]; then
  # Each foreign server with its /tmp, its cookie and a tiny screen, on the
  # numbers a server that picks its own tries first and on those a search
  # from 99 upwards tries.
  foreign="0 1 2 3 $(seq -s ' ' 99 110)"
  for n in $foreign; do
    unshare --mount --propagation private sh -c \
      'mount -t tmpfs none /tmp && mkdir -m 1777 /tmp/.X11-unix &&
       exec Xvfb :'$n' -auth foreign.auth -nolisten tcp -screen 0 64x64x24' >"foreign$n.log" 2>&1 &
  done
  for n in $foreign; do
    for _ in $(seq 100); do listening $n && break; sleep 0.1; done
    listening $n || { echo "FAILED: the foreign server :$n did not start: $(cat "foreign$n.log")"; exit 1; }
  done
  # under_x.sh with a /tmp where no lock file shows, the test's folder in it.
  mount -t tmpfs none /tmp
  mkdir /tmp/test /tmp/tmp
  mount --no-canonicalize --bind . /tmp/test
  cd /tmp/test
  tmp=/tmp/tmp
else
  # Foreign servers on the first numbers free here, each taken as the
  # script's would take it, with no lock file and no socket file: only
  # their abstract sockets tell that the numbers are taken.
  for k in 1 2 3 4; do
    : >"foreign$k.display"
    Xvfb -displayfd 3 -auth foreign.auth -nolisten tcp -nolisten unix -screen 0 64x64x24 \
      3>"foreign$k.display" >"foreign$k.log" 2>&1 &
    for _ in $(seq 600); do [ -s "foreign$k.display" ] && break; sleep 0.1; done
    n=$(tr -dc 0-9 <"foreign$k.display")
    [ -n "$n" ] || { echo "FAILED: a foreign server did not start: $(cat "foreign$k.log")"; exit 1; }
    foreign="${foreign:+$foreign }$n"
  done
  mkdir own-tmp
  tmp=$PWD/own-tmp
fi
status=0
TMPDIR=$tmp ./under_x.sh 640x480 python3 probe.py >own 2>&1 || status=$?
echo "under_x.sh beside servers on $foreign: status $status, $(cat own)"
number=$(sed -n 's/^display \([0-9]*\) .*/\1/p' own)
[ "$status" -eq 0 ] || echo "FAILED: it did not reach a server of its own"
grep -q "screen 640x480" own || echo "FAILED: not its own server's screen"
grep -q "without the cookie: refused" own || echo "FAILED: a client without the cookie was not refused"
pid=$(sed -n 's/^server process //p' own)
[ -n "$pid" ] || echo "FAILED: no server process of its own while it ran"
if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then echo "FAILED: its server (process $pid) still runs"; fi
[ -z "$(ls -A "$tmp")" ] || echo "FAILED: left in its temporary folder: $(ls -A "$tmp")"
if [ "$mode" = isolated ]; then
  if [ -n "$number" ] && listening "$number"; then echo "FAILED: its server :$number still listens"; fi
  left=$(find /tmp -mindepth 1 -path /tmp/test -prune -o ! -path /tmp/tmp -print)
  [ -z "$left" ] || echo "FAILED: left in /tmp: $left"
fi
# The foreign servers end with this script (and the namespace with them).
for job in $(jobs -p); do kill "$job" 2>/dev/null; done
wait
SH
"${runner[@]}" bash "$work/inside.sh" "$mode" "$work" >"$work/inside.out" 2>&1
cat "$work/inside.out"
grep -q '^under_x.sh beside' "$work/inside.out" || fail "the case beside foreign servers did not run"
failures=$((failures + $(grep -c '^FAILED' "$work/inside.out")))
x11_after=$(ls -ld /tmp/.X11-unix 2>/dev/null | cut -c1-10)
[ "$x11_after" = "$x11_before" ] || fail "/tmp/.X11-unix was '${x11_before:-absent}', is '${x11_after:-absent}'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
