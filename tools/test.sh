#!/usr/bin/env bash
# Sets up, builds and runs every test of one build preset.
set -euo pipefail

usage() {
  cat <<'TEXT'
Usage: tools/test.sh [PRESET]
Sets up the machine, builds the preset and runs every test of it.
  default    g++, release build with debug information (when no preset is given)
  sanitize   clang with the address and undefined-behaviour sanitizers
  thread     clang with the thread sanitizer
  -h, --help this text
Exit codes: 0 every test passed; 1 the build or a test failed; 2 unknown preset.
TEXT
}

preset=${1:-default}
case "$preset" in
  default | sanitize | thread) ;;
  -h | --help)
    usage
    exit 0
    ;;
  *)
    echo "test.sh: there is no preset \"$preset\"" >&2
    usage >&2
    exit 2
    ;;
esac
cd "$(dirname "$0")/.."
tools/setup.sh
werror=()
[ "${CI:-}" = "true" ] && werror=(-DHVX_WERROR=ON)
cmake --preset "$preset" "${werror[@]}" >/dev/null || exit 1
cmake --build --preset "$preset" || exit 1
run=()
if [ "$preset" = thread ]; then
  # The thread sanitizer's fixed memory layout does not survive address randomisation of more
  # than 28 bits: on such a kernel the tests run with randomisation off.
  bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
  if [ "$bits" -gt 28 ]; then
    echo "test.sh: address randomisation uses $bits bits; running the tests without it"
    run=(setarch "$(uname -m)" -R)
  fi
fi
"${run[@]}" ctest --preset "$preset" || exit 1
