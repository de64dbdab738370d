#!/usr/bin/env bash
# Installs what is missing, builds Mistvale with AddressSanitizer and UBSan and runs the
# whole test suite. MISTVALE_SANITIZE=0 builds without the sanitizers.
#
# The desktop tests need an X server with a window manager and a session bus: this script
# starts Xvfb (on a free display, with RandR), openbox on it and a private dbus-daemon, exports
# DISPLAY and DBUS_SESSION_BUS_ADDRESS for ctest, and ends them when it exits, however it exits
# (scripts/virtual-desktop.sh). The end-to-end tests (label e2e) bring desktops of their own.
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
# The sanitizer build is compiled at -O1 with line tables only: about a third less compile time
# than -O2 -g, with the sanitizers' stack traces still naming files and lines.
if [ "$sanitize" = "1" ]; then
  build_flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1")
else
  build_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S "$root" -B "$build" -G Ninja "${build_flags[@]}" \
  -DMISTVALE_SANITIZE="$sanitize_flag" -DMISTVALE_BUILD_TESTS=ON -DMISTVALE_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"

# --- the desktop the tests run on ---------------------------------------------------------
# The screen is wide enough for the tests to split it into two monitors.
# shellcheck source=scripts/virtual-desktop.sh
source "$root/scripts/virtual-desktop.sh"
virtual_desktop_start 2560x1440
echo "test.sh: DISPLAY=$DISPLAY with openbox, private session bus at $DBUS_SESSION_BUS_ADDRESS"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# No LSAN_OPTIONS: every program of the sanitizer build reads the suppressions of the OpenGL
# driver's leaks (tests/support/sanitizers) through __lsan_default_options, which LSAN_OPTIONS
# would override.
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || status=$?
# The end-to-end tests (label e2e) save the pictures they judged there, also when they fail.
if [ -d "$build/artifacts/e2e" ]; then
  echo "test.sh: end-to-end screenshots in $build/artifacts/e2e"
fi
exit "$status"
