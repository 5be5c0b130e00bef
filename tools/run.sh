#!/usr/bin/env bash
# Sets up, builds and runs the listing demo on a fresh workstation: the simulated host serves a
# sample folder, hvxlist signs on to it, starts a work queue, lists the folder's root and stops.
# It shows one line per step; the full build output goes to a log file, named when the build fails.
#
# Usage: tools/run.sh [--user ID] [--password PW]
#   Without --user/--password the sign-on prompt asks for them (the demo host knows
#   user DEMO with password DEMOPW).
# Exit codes: 0 the folder was listed, 1 a step failed (the step and the reason are shown),
#   2 a bad command line (from hvxlist).
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log="$PWD/build/run-build.log"
: > "$log"

step() { printf 'run: %s\n' "$*"; }
failed() {
  printf 'run: %s; the full output is in %s\n' "$1" "$log" >&2
  exit 1
}

step "checking the build tools"
tools/setup.sh >>"$log" 2>&1 || failed "the build tools could not be installed"
step "configuring the build"
cmake --preset default >>"$log" 2>&1 || failed "the build could not be configured"
step "building the listing tool, the simulated host and the SNA node"
cmake --build --preset default --target hvxlist hvxhost wappc32 wincsv32 linkboot hvxsgn hvxmsg >>"$log" 2>&1 ||
  failed "the build failed"

build=build/default
work=$(mktemp -d "${TMPDIR:-/tmp}/hvx-run.XXXXXX") || failed "no temporary folder could be made"
trap 'rm -rf "$work"' EXIT
export HVX_ROOT="$work/root"
step "making a fresh workstation and a sample folder in $work"
mkdir -p "$HVX_ROOT" "$work/sample/docs"
printf 'Hello from the host.\n' > "$work/sample/readme.txt"
printf '1,2,3\n4,5,6\n' > "$work/sample/numbers.csv"
printf 'notes\n' > "$work/sample/docs/notes.txt"
printf 'DEMO DEMOPW\n' > "$work/users.txt"

step "starting the host, signing on and listing the folder"
"$build/bin/hvxlist" --serve "$work/sample" --users "$work/users.txt" "$@"
status=$?
if [ "$status" -eq 0 ]; then
  step "done"
else
  step "the listing did not succeed (exit code $status); hvxlist said why above"
fi
exit "$status"
