#!/bin/sh
# Installs the program into a fresh prefix and replays the example log with
# the installed copy, started without a display from another folder and
# without /DIR: the report goes beside the log, the program works in the
# folder it was started in, and nothing is written under the prefix. Then
# again by a user for whom the prefix is read-only (this user when not root,
# else "nobody"), with /SHELL and "/DIR .": the result file goes to the
# workspace. The build folder's install manifest is left as it was.
#   installed_replay.sh CMAKE BUILD_FOLDER EXAMPLE_LOG
set -eu
cmake=$1
build=$2
example=$3

tmp=$(mktemp -d)
manifest="$build/install_manifest.txt"
[ ! -f "$manifest" ] || cp -p "$manifest" "$tmp/manifest.saved"
cleanup() {
  if [ -f "$tmp/manifest.saved" ]; then cp -p "$tmp/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  chmod -R u+w "$tmp"
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  for f in "$tmp"/*.err; do [ ! -f "$f" ] || { echo "--- $f"; cat "$f"; }; done
  exit 1
}

prefix="$tmp/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || fail "cmake --install"
for f in bin/quorvan share/applications/quorvan.desktop share/icons/hicolor/scalable/apps/quorvan.svg \
  share/man/man1/quorvan.1 share/quorvan/TechSup74.txt; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/quorvan" ] || fail "bin/quorvan cannot be run"
grep -q '^Exec=quorvan$' "$prefix/share/applications/quorvan.desktop" || fail "desktop entry has no Exec"
grep -q '^Icon=quorvan$' "$prefix/share/applications/quorvan.desktop" || fail "desktop entry has no Icon"
# The tools come from scripts/setup; a machine without them fails here
# rather than passing with the entry and the page unread.
command -v desktop-file-validate >/dev/null 2>&1 || fail "desktop-file-validate is missing (run scripts/setup)"
desktop-file-validate "$prefix/share/applications/quorvan.desktop" || fail "desktop entry"
command -v man >/dev/null 2>&1 || fail "man is missing (run scripts/setup)"
MANWIDTH=80 man -l "$prefix/share/man/man1/quorvan.1" 2>"$tmp/man.err" | grep -q "/RUN log.flg" || fail "manual page"
(cd "$prefix" && find . | sort) >"$tmp/prefix.before"

# Runs the installed program without a display, in folder $1 (its lock in
# $1/.runtime), with the arguments after it; its standard error in
# $tmp/<name of $1>.err.
replay() {
  folder=$1
  shift
  (cd "$folder" && $runner env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$folder" \
    XDG_RUNTIME_DIR="$folder/.runtime" "$prefix/bin/quorvan" "$@") 2>"$tmp/$(basename "$folder").err"
}

# As whoever runs the tests.
runner=""
work="$tmp/work"
mkdir -m 700 -p "$work/.runtime"
cp "$example" "$work/demo.flg"
replay "$work" /RUN demo.flg /MUTE || fail "replay from $work"
grep -q "processed successfully!" "$work/demo_run.txt" || fail "report $work/demo_run.txt"
grep -q "^quorvan: Batch file $work/demo.flg processed successfully; report in $work/demo_run.txt" "$tmp/work.err" ||
  fail "closing line"

# As a user who cannot write under the prefix.
user_work="$tmp/user"
mkdir -m 700 -p "$user_work/.runtime"
cp "$example" "$user_work/demo.flg"
if [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "no unprivileged user to run as: the read-only case is left out"
    exit 0
  fi
  chmod 755 "$tmp"
  chown -R nobody "$user_work"
  runner="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
else
  chmod -R a-w "$prefix"
fi
replay "$user_work" /RUN demo.flg /MUTE || fail "read-only prefix: /RUN without /DIR"
grep -q "processed successfully!" "$user_work/demo_run.txt" || fail "report $user_work/demo_run.txt"
replay "$user_work" /SHELL demo.flg /DIR . || fail "read-only prefix: /SHELL with /DIR ."
printf 'Done processing batch file %s\r\nResults written in %s\r\n' "$user_work/demo.flg" \
  "$user_work/demo_shell.txt" >"$tmp/expected.shl"
cmp "$tmp/expected.shl" "$user_work/Quorvan.shl" || fail "Quorvan.shl in the workspace"
grep -q "processed successfully!" "$user_work/demo_shell.txt" || fail "report $user_work/demo_shell.txt"
(cd "$prefix" && find . | sort) >"$tmp/prefix.after"
cmp "$tmp/prefix.before" "$tmp/prefix.after" || fail "files were added under the prefix"
echo "installed copy replays from another folder"
