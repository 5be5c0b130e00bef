#!/usr/bin/env bash
# Sets up, builds and runs the listing demo on a fresh workstation: the simulated host serves a
# sample folder, hvxlist signs on to it, starts a work queue, lists the folder's root and stops.
# Usage: tools/run.sh [--user ID] [--password PW]
#   Without --user/--password the sign-on prompt asks for them (the demo host knows
#   user DEMO with password DEMOPW).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target hvxlist hvxhost wappc32 wincsv32 linkboot hvxsgn hvxmsg

build=build/default
work=$(mktemp -d "${TMPDIR:-/tmp}/hvx-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HVX_ROOT="$work/root"
mkdir -p "$HVX_ROOT" "$work/sample/docs"
printf 'Hello from the host.\n' > "$work/sample/readme.txt"
printf '1,2,3\n4,5,6\n' > "$work/sample/numbers.csv"
printf 'notes\n' > "$work/sample/docs/notes.txt"
printf 'DEMO DEMOPW\n' > "$work/users.txt"

"$build/bin/hvxlist" --serve "$work/sample" --users "$work/users.txt" "$@"
