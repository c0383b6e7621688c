#!/usr/bin/env bash
# scripts/setup against stand-ins for the package tools, sudo and id on PATH:
# on a machine where nothing is installed it installs the whole list and
# generates the locale, through sudo for a user and directly for root; on a
# machine where everything is there it does nothing.
set -uo pipefail
setup=${1:?usage: setup_test.sh path/to/scripts/setup}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Writes the stand-ins for one machine: $1 "none" (nothing installed, every
# query failing) or "all"; $2 the user id.
stand_ins() {
  local bin=$work/bin
  rm -rf "$bin" "$work"/*.log "$work"/locale-made
  mkdir -p "$bin"
  cat >"$bin/dpkg-query" <<STUB
#!/usr/bin/env bash
shift 2  # -W -f=FORMAT
printf '%s\n' "\$@" >>"$work/asked.log"
if [ "$1" = all ]; then
  for p in "\$@"; do echo "ii  \$p"; done
  exit 0
fi
for p in "\$@"; do echo "dpkg-query: no packages found matching \$p" >&2; done
exit 1
STUB
  cat >"$bin/apt-get" <<STUB
#!/usr/bin/env bash
echo "DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} \$*" >>"$work/apt.log"
STUB
  cat >"$bin/locale" <<STUB
#!/usr/bin/env bash
echo C; echo POSIX
if [ "$1" = all ] || [ -e "$work/locale-made" ]; then echo de_DE.utf8; fi
STUB
  cat >"$bin/locale-gen" <<STUB
#!/usr/bin/env bash
touch "$work/locale-made"
STUB
  # sudo runs the stand-ins it is given and only records anything else
  # (the edit of /etc/locale.gen), so the machine is never changed.
  cat >"$bin/sudo" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$work/sudo.log"
args=("\$@")
[ "\${args[0]}" = env ] && args=("\${args[@]:1}")
while [[ \${args[0]} == *=* ]]; do export "\${args[0]}"; args=("\${args[@]:1}"); done
if [ -x "$bin/\${args[0]}" ]; then exec "$bin/\${args[0]}" "\${args[@]:1}"; fi
cat >/dev/null
STUB
  cat >"$bin/id" <<STUB
#!/usr/bin/env bash
echo $2
STUB
  chmod +x "$bin"/*
}

run_setup() {
  PATH="$work/bin:$PATH" bash "$setup" >"$work/out.log" 2>&1
}

# A fresh machine, as a user with sudo.
stand_ins none 1000
run_setup
status=$?
[ $status -eq 0 ] || fail "fresh machine as a user: exit $status: $(cat "$work/out.log")"
asked=$(sort -u "$work/asked.log" 2>/dev/null)
installed=$(grep -h ' install ' "$work/apt.log" 2>/dev/null | tr ' ' '\n' | grep -v -e '^-' -e '=' -e '^install$' | sort -u)
[ -n "$asked" ] || fail "setup asked dpkg-query about no package"
[ "$asked" = "$installed" ] || fail "installed $(echo $installed) where the list is $(echo $asked)"
for p in xvfb xauth cmake ninja-build ccache qt6-base-dev libgtest-dev python3-shapely locales; do
  grep -qx "$p" <<<"$installed" || fail "$p was not installed"
done
grep -q '^DEBIAN_FRONTEND=noninteractive .*install' "$work/apt.log" || fail "apt-get ran without DEBIAN_FRONTEND through sudo"
grep -q 'apt-get update' "$work/sudo.log" || fail "apt-get update did not go through sudo"
grep -q 'locale-gen' "$work/sudo.log" || fail "the locale was not generated through sudo"
[ -e "$work/locale-made" ] || fail "locale-gen did not run"

# A fresh machine, as root: no sudo.
stand_ins none 0
run_setup
status=$?
[ $status -eq 0 ] || fail "fresh machine as root: exit $status: $(cat "$work/out.log")"
[ ! -e "$work/sudo.log" ] || fail "root went through sudo: $(cat "$work/sudo.log")"
grep -q '^DEBIAN_FRONTEND=noninteractive .*install' "$work/apt.log" 2>/dev/null || fail "root did not install"

# Everything there: nothing to do.
stand_ins all 1000
run_setup
status=$?
[ $status -eq 0 ] || fail "complete machine: exit $status"
[ ! -e "$work/apt.log" ] || fail "complete machine ran apt-get: $(cat "$work/apt.log")"
[ ! -e "$work/sudo.log" ] || fail "complete machine ran sudo: $(cat "$work/sudo.log")"
[ ! -s "$work/out.log" ] || fail "complete machine printed: $(cat "$work/out.log")"

if [ $failures -ne 0 ]; then
  exit 1
fi
echo "setup: 3 machines as expected"
