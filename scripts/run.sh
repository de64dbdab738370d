#!/usr/bin/env bash
# Installs what is missing, builds Mistvale and launches it into the tray of the running X
# session. Arguments are passed on to the application; MISTVALE_DEBUG=1 prints its debug log.
# The first run builds the whole program (minutes) and fetches the hand-pose networks from the
# npm registry (scripts/install-deps.sh); later runs rebuild only what changed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MISTVALE_BUILD_DIR:-$root/build/release}"

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: DISPLAY is not set; Mistvale needs an X11 session." >&2
  echo "run.sh: without one, start a virtual screen first, for example (after" >&2
  echo "run.sh: sudo apt-get install xvfb openbox picom tint2 x11-xserver-utils):" >&2
  echo "run.sh:   Xvfb :99 -screen 0 1920x1080x24 &" >&2
  echo "run.sh:   export DISPLAY=:99" >&2
  echo "run.sh:   until xset q >/dev/null 2>&1; do sleep 0.1; done" >&2
  echo "run.sh:   openbox & picom --backend xrender & tint2 &" >&2
  echo "run.sh:   xset s off" >&2
  echo "run.sh:   scripts/run.sh" >&2
  echo "run.sh: (the README's \"Run without a desktop session\" says more). The first run" >&2
  echo "run.sh: builds the whole program (minutes) and fetches the hand-pose networks from the" >&2
  echo "run.sh: npm registry." >&2
  exit 1
fi

"$root/scripts/install-deps.sh"
# Warnings stay warnings in a user's build: a newer compiler's new warning must not stop it.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMISTVALE_BUILD_TESTS=OFF -DMISTVALE_BUILD_BENCHMARKS=OFF -DMISTVALE_WERROR=OFF
cmake --build "$build" --target mistvale
exec "$build/app/mistvale" "$@"
