#!/usr/bin/env bash
# Installs what is missing, builds Mistvale and runs it.
# The tray application is not built yet: until it is, this runs the smoke program, which
# shows the settings and localization core working.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MISTVALE_BUILD_DIR:-$root/build/release}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMISTVALE_BUILD_TESTS=ON -DMISTVALE_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target mistvale_smoke
exec "$build/tests/smoke/mistvale_smoke" "$@"
