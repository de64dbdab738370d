#!/usr/bin/env bash
# Measures what snowing costs: the CPU share of Mistvale, the X server (Xvfb) and the
# compositing manager (picom), each on its own, while one 1920x1080 screen snows for a minute
# under Xvfb with Mesa's software rasterizer at the frame rate the render policy picks.
#
# Builds the optimised program (no sanitizers) first. Usage:
#   scripts/cpu-share.sh [seconds]        (default 60; MISTVALE_BUILD_DIR picks the build)
# The shares are of one core: 100% is one core fully busy.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MISTVALE_BUILD_DIR:-$root/build/release}"
seconds="${1:-60}"
warmup=5

"$root/scripts/install-deps.sh" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMISTVALE_BUILD_TESTS=OFF -DMISTVALE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target mistvale >/dev/null

# shellcheck source=scripts/virtual-desktop.sh
source "$root/scripts/virtual-desktop.sh"
virtual_desktop_start 1920x1080 -br
export DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
mkdir -p "$session/home" "$session/config"
export HOME="$session/home" XDG_CONFIG_HOME="$session/config"

picom --backend xrender --config /dev/null </dev/null >"$session/picom.log" 2>&1 &
picom_pid=$!
started_pids+=("$picom_pid")
# picom owns its selection within a moment; the program waits for it anyway.
sleep 1

# The default settings, so that the snow is what a user sees at first launch. The debug log
# names the renderer and the frame rates it chose.
MISTVALE_DEBUG=1 LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb "$build/app/mistvale" \
  </dev/null >"$session/mistvale.log" 2>&1 &
app_pid=$!
started_pids+=("$app_pid")
sleep "$warmup"
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "cpu-share.sh: mistvale ended early:" >&2
  cat "$session/mistvale.log" >&2
  exit 1
fi
# The measurement means something only while the overlay covers the screen.
windows="$(xwininfo -root -tree)"
if ! grep -q '"Mistvale": ("mistvale" "Mistvale")  1920x1080' <<<"$windows"; then
  echo "cpu-share.sh: no overlay covers the screen:" >&2
  cat "$session/mistvale.log" >&2
  exit 1
fi

ticks_per_second="$(getconf CLK_TCK)"
# User plus system time of a process, in clock ticks (fields 14 and 15 of its stat line,
# counted after the parenthesised command name).
cpu_ticks() {
  local stat
  stat="$(cat "/proc/$1/stat")"
  stat="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $stat
  echo $(( ${12} + ${13} ))
}

declare -A names=([$app_pid]=mistvale [$xvfb_pid]=Xvfb [$picom_pid]=picom)
declare -A before
for pid in "${!names[@]}"; do before[$pid]="$(cpu_ticks "$pid")"; done
start_ns="$(date +%s%N)"
sleep "$seconds"
end_ns="$(date +%s%N)"
elapsed_ms=$(( (end_ns - start_ns) / 1000000 ))

echo "cpu-share.sh: ${seconds} s of snow on one 1920x1080 screen (Xvfb, openbox, picom xrender," \
  "$(nproc) cores; after ${warmup} s of warm-up)"
total=0
for pid in "$app_pid" "$xvfb_pid" "$picom_pid"; do
  used=$(( $(cpu_ticks "$pid") - before[$pid] ))
  total=$(( total + used ))
  # Per mille of one core, printed as a percentage with one decimal.
  share=$(( used * 1000 * 1000 / ticks_per_second / elapsed_ms ))
  printf '  %-9s %3d.%d%% of one core\n' "${names[$pid]}" $(( share / 10 )) $(( share % 10 ))
done
share=$(( total * 1000 * 1000 / ticks_per_second / elapsed_ms ))
printf '  %-9s %3d.%d%% of one core\n' "together" $(( share / 10 )) $(( share % 10 ))
grep -i "renderer\|frames per second\|fps" "$session/mistvale.log" | head -n 5 || true
