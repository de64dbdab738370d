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

# CI has a budget of CPU time (see the README): each phase says what it took, user and system
# time of everything this script ran and waited for, so that a run shows where the CPU goes.
cpu_seconds() {
  # The user and system time of this shell's waited-for children (fields 16 and 17 of its
  # /proc stat line, in clock ticks), after the command name in parentheses.
  local ticks
  ticks="$(getconf CLK_TCK)"
  sed -e 's/^.*) //' "/proc/$$/stat" | awk -v ticks="$ticks" '{ printf "%d %d", $14 / ticks, $15 / ticks }'
}
phase_start="$(cpu_seconds)"
cpu_report() {
  local now user sys user0 sys0
  now="$(cpu_seconds)"
  read -r user sys <<<"$now"
  read -r user0 sys0 <<<"$phase_start"
  echo "test.sh: CPU of $1: $((user - user0)) s user, $((sys - sys0)) s system" \
    "(whole run so far: $user s user, $sys s system)"
  phase_start="$now"
}

"$root/scripts/install-deps.sh" packages.txt packages-test.txt
# The sanitizer build is compiled at -O1 with line tables only: about a third less compile time
# than -O2 -g, with the sanitizers' stack traces still naming files and lines. The tests' and
# benchmarks' own code is compiled at -O0 there (tests/CMakeLists.txt, bench/CMakeLists.txt).
#
# It is compiled by clang, which compiles instrumented C++ in about three quarters of the CPU time
# GCC 12 takes (the test programs in half), and linked by lld. GCC still builds every other
# configuration (scripts/run.sh, scripts/package.sh).
if [ "$sanitize" = "1" ]; then
  build_flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
  # A build folder configured earlier with another compiler would have CMake drop its whole cache
  # on the change, options included: configure it afresh instead.
  if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -Eq '^CMAKE_CXX_COMPILER:[A-Z]+=(.*/)?clang\+\+$' "$build/CMakeCache.txt"; then
    echo "test.sh: $build was configured with another compiler; configuring it afresh"
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
else
  build_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
# Warnings are errors here, as in CI (clang) and with GCC 12, the compilers the project is built
# with; MISTVALE_WERROR=0 keeps them warnings under a compiler that brings new ones.
if [ "${MISTVALE_WERROR:-1}" = "1" ]; then
  werror_flag=ON
else
  werror_flag=OFF
fi
cmake -S "$root" -B "$build" -G Ninja "${build_flags[@]}" -DMISTVALE_WERROR="$werror_flag" \
  -DMISTVALE_SANITIZE="$sanitize_flag" -DMISTVALE_BUILD_TESTS=ON -DMISTVALE_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"
cpu_report "installing and building"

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
results="$build/ctest-results.xml"
rm -f "$results"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 --output-junit "$results" ||
  status=$?
# A test that skips itself did not run: the run fails unless every skip is for a reason a machine
# legitimately has, listed in tests/support/allowed-skips.txt.
if [ ! -f "$results" ]; then
  echo "test.sh: ctest wrote no results to $results"
  status=1
elif ! python3 "$root/scripts/check-skips.py" "$results" "$root/tests/support/allowed-skips.txt"; then
  status=1
fi
cpu_report "the tests"
# The end-to-end tests (label e2e) save the pictures they judged there, also when they fail.
if [ -d "$build/artifacts/e2e" ]; then
  echo "test.sh: end-to-end screenshots in $build/artifacts/e2e"
fi

# --- fuzzing --------------------------------------------------------------------------------
# The readers of outside files have libFuzzer targets (fuzz/), built with clang in a build of
# their own when clang can link libFuzzer, and each run for MISTVALE_FUZZ_SECONDS (30 by
# default, 0 skips them) from its seed corpus in fuzz/corpus/<target>. New inputs go to a
# scratch folder; a finding is written to $fuzz_build/findings and fails the script.
fuzz_seconds="${MISTVALE_FUZZ_SECONDS:-30}"
fuzz_build="${MISTVALE_FUZZ_BUILD_DIR:-$root/build/fuzz}"
fuzz_probe="$(mktemp -d "${TMPDIR:-/tmp}/mistvale-fuzz-probe.XXXXXX")"
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
  >"$fuzz_probe/probe.cpp"
if [ "$fuzz_seconds" != "0" ] && command -v clang++ >/dev/null &&
  clang++ -fsanitize=fuzzer "$fuzz_probe/probe.cpp" -o "$fuzz_probe/probe" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMISTVALE_FUZZ=ON
  cmake --build "$fuzz_build" -j "$jobs"
  cpu_report "the fuzz build"
  mkdir -p "$fuzz_build/findings"
  for corpus in "$root"/fuzz/corpus/*/; do
    target="$(basename "$corpus")"
    scratch="$fuzz_probe/$target"
    mkdir -p "$scratch"
    echo "test.sh: fuzzing $target for ${fuzz_seconds} s"
    "$fuzz_build/fuzz/mistvale_${target}_fuzzer" -max_total_time="$fuzz_seconds" \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_build/findings/$target-" \
      "$scratch" "$corpus" >"$fuzz_build/$target.log" 2>&1 || {
      status=1
      tail -n 60 "$fuzz_build/$target.log"
      echo "test.sh: the $target fuzzer found a fault; its input is in $fuzz_build/findings"
    }
  done
  cpu_report "fuzzing"
else
  echo "test.sh: fuzz targets skipped (no clang++ with libFuzzer, or MISTVALE_FUZZ_SECONDS=0)"
fi
rm -rf "$fuzz_probe"
exit "$status"
