# Sourced by the shell suites: `check DESCRIPTION COMMAND...` runs the command
# and counts it; `finish` prints the tally and fails when anything failed.
# Sets `work` to a temporary folder removed on exit.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() {  # description, then a command that must succeed; fails as it does
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; passes=$((passes + 1)); else echo "FAIL $what"; failures=$((failures + 1)); return 1; fi
}
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" = 0 ]
}
