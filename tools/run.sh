#!/usr/bin/env bash
# Sets up, builds and runs the drive road on a fresh workstation: a simulated host serves a
# sample folder; hvxkernel with the redirector (on Windows 95 with the redirector VxD), the
# service and the network provider come up; hvxnet maps drive X: to the folder, hvxcmd lists it
# and copies a file onto the drive and back, the two copies are compared, the mapping is shown
# and removed, and everything stops again. It shows one line per step; the full build output
# goes to a log file, named when the build fails.
#
# Usage: tools/run.sh [--platform NT|95] [--user ID --password PW]
#   --platform   the workstation's system (default NT): NT uses the redirector driver and the
#                NT network provider, 95 the redirector VxD and the Windows 95 provider
#   --user, --password   the user the simulated host knows and the service signs on as
#                (default ALICE, SECRET1)
# Exit codes: 0 the file came back byte for byte, 1 a step failed (the step and the reason are
#   shown), 2 a bad command line.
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

credentials=()
platform=NT
while [ $# -gt 0 ]; do
  case "$1" in
    --user|--password)
      [ $# -ge 2 ] || { echo "run: $1 needs a value" >&2; exit 2; }
      credentials+=("$1" "$2"); shift 2 ;;
    --platform)
      [ $# -ge 2 ] || { echo "run: $1 needs a value" >&2; exit 2; }
      case "$2" in
        NT|nt) platform=NT ;;
        95) platform=95 ;;
        *) echo "run: the platform must be NT or 95, not $2" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --help|-h)
      awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "run: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

step "checking the build tools"
tools/setup.sh >>"$log" 2>&1 || failed "the build tools could not be installed"
step "configuring the build"
cmake --preset default >>"$log" 2>&1 || failed "the build could not be configured"
if [ "$platform" = 95 ]; then
  step "building the host, the kernel, the redirector VxD, the service, the Windows 95 provider and the tools"
  targets=(hvxstart hvxnet hvxcmd hvxvxd95 hvxsfnp9)
else
  step "building the host, the kernel, the redirector, the service, the NT provider and the tools"
  targets=(hvxstart hvxnet hvxcmd hvxsfnpn)
fi
cmake --build --preset default --target "${targets[@]}" >>"$log" 2>&1 || failed "the build failed"

build="$PWD/build/default"
work=$(mktemp -d "${TMPDIR:-/tmp}/hvx-run.XXXXXX") || failed "no temporary folder could be made"
trap 'rm -rf "$work"' EXIT
step "making a sample folder and a file to copy in $work"
mkdir -p "$work/host/sample/docs"
printf 'Hello from the host.\n' > "$work/host/sample/readme.txt"
printf '1,2,3\n4,5,6\n' > "$work/host/sample/numbers.csv"
printf 'notes\n' > "$work/host/sample/docs/notes.txt"
head -c 1000000 /dev/urandom > "$work/local.bin" || failed "the file to copy could not be made"

step "bringing the road up on a fresh Windows $platform workstation"
HVX_BIN="$build/bin" HVX_WORK="$work" "$build/bin/hvxstart" --platform "$platform" --serve "$work/host" \
  "${credentials[@]}" -- \
  bash "$PWD/tools/road-steps.sh"
status=$?
if [ "$status" -eq 0 ]; then
  step "done: the file came back byte for byte"
elif [ "$status" -eq 2 ]; then
  step "hvxstart refused the command line (exit code 2); it said why above"
elif [ "$status" -eq 3 ]; then
  step "the road did not come up (exit code $status); hvxstart said why above"
  status=1
else
  step "a step of the drive road failed (exit code $status); it said why above"
  status=1
fi
exit "$status"
