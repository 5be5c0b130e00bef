#!/usr/bin/env bash
# Sets up, builds and runs every test of one build preset (default: "default").
# Usage: tools/test.sh [default|sanitize]
set -euo pipefail
preset=${1:-default}
cd "$(dirname "$0")/.."
tools/setup.sh
werror=()
[ "${CI:-}" = "true" ] && werror=(-DHVX_WERROR=ON)
cmake --preset "$preset" "${werror[@]}" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
