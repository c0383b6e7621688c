#!/usr/bin/env bash
# .ci/run in a copy of the source tree whose scripts/setup, scripts/test and
# scripts/run are stand-ins: what the tests wrote outside their folders is
# reported whether they passed or failed, and the run ends with the tests'
# status, else 1 for a write outside, else scripts/run's.
#   ci_run_test.sh path/to/.ci/run
set -uo pipefail
ci_run=$(realpath "${1:?usage: ci_run_test.sh path/to/.ci/run}")
command -v git >/dev/null 2>&1 || { echo "git not installed: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# One case: $1 the stand-in test's status, $2 what it writes ("" nothing,
# "home" a file in the home folder, "tmp" one of the program's in the
# temporary folder, "tree" one in the source tree), $3 the
# status expected, $4 a line the run must print, $5 one it must not.
case_run() {
  local status=$1 writes=$2 expected=$3 must=$4 mustnt=$5
  local tree=$work/tree home=$work/home
  rm -rf "$tree" "$home"
  mkdir -p "$tree/.ci" "$tree/scripts" "$home"
  cp "$ci_run" "$tree/.ci/run"
  printf '#!/usr/bin/env bash\ntrue\n' >"$tree/scripts/setup"
  printf '#!/usr/bin/env bash\necho "scripts/run ran"\n' >"$tree/scripts/run"
  cat >"$tree/scripts/test" <<STUB
#!/usr/bin/env bash
# Past the coarse clock's tick, so that what it writes is newer than the mark.
sleep 0.1
case "$writes" in
  home) echo left >"\$HOME/left-by-a-test" ;;
  tmp) mkdir "\$TMPDIR/quorvan-left-by-a-test" ;;
  tree) echo left >stray-output ;;
esac
echo "the tests ran"
exit $status
STUB
  chmod +x "$tree/scripts/"* "$tree/.ci/run"
  (cd "$tree" && git init -q && git add -A && git -c user.name=t -c user.email=t@t commit -qm tree) ||
    { fail "no git repository could be made"; return; }
  local got=0
  HOME=$home TMPDIR=$work/tmp CCACHE_DIR=$home/.ccache bash -c 'mkdir -p "$TMPDIR"; "$0"' "$tree/.ci/run" \
    >"$work/out" 2>&1 || got=$?
  local label="tests $status writing '${writes:-nothing}'"
  [ "$got" -eq "$expected" ] || fail "$label: exit $got, not $expected: $(cat "$work/out")"
  grep -q -e "$must" "$work/out" || fail "$label: no '$must' in: $(cat "$work/out")"
  if [ -n "$mustnt" ] && grep -q -e "$mustnt" "$work/out"; then
    fail "$label: '$mustnt' in: $(cat "$work/out")"
  fi
}

# status writes expected  must                                   must not
case_run 0 ""   0 "no test wrote outside its folder"            ""
case_run 0 home 1 "left-by-a-test"                              "scripts/run ran"
case_run 3 ""   3 "no test wrote outside its folder"            "scripts/run ran"
case_run 3 home 3 "the tests wrote outside their folders"       "scripts/run ran"
case_run 0 tmp  1 "quorvan-left-by-a-test"                      "scripts/run ran"
case_run 5 tree 5 "stray-output"                                "scripts/run ran"
case_run 0 ""   0 "scripts/run ran"                             ""

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
