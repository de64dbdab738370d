#!/usr/bin/env bash
# Installs what is missing, builds Mistvale with AddressSanitizer and UBSan and runs the
# whole test suite. MISTVALE_SANITIZE=0 builds without the sanitizers.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize="${MISTVALE_SANITIZE:-1}"
if [ "$sanitize" = "1" ]; then
  build="${MISTVALE_BUILD_DIR:-$root/build/test-sanitize}"
  sanitize_flag=ON
else
  build="${MISTVALE_BUILD_DIR:-$root/build/test}"
  sanitize_flag=OFF
fi
jobs="$(nproc)"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMISTVALE_SANITIZE="$sanitize_flag" -DMISTVALE_BUILD_TESTS=ON -DMISTVALE_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
