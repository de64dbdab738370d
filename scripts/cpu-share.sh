#!/usr/bin/env bash
# Measures what snowing costs against a peer: on one desktop (Xvfb, openbox, picom) it runs
# Mistvale, then the floor (mistvale_overlay_floor: a transparent overlay over the screen
# that only clears and presents at 20 frames per second, what any overlay costs before it
# draws), then xsnow, each alone, and prints the CPU share of the program, the X server and
# the compositing manager while each runs, the whole desktop's share, the ratio of
# Mistvale's whole-desktop share to xsnow's and the floor's share of Mistvale's. Each
# 1920x1080 monitor is a RandR monitor of one Xvfb screen; Mesa's software rasterizer draws;
# the programs run at their defaults.
#
# Builds the optimised programs (no sanitizers) first. Usage:
#   scripts/cpu-share.sh [--monitors N] [--xft-dpi DPI] [seconds]
# --xft-dpi sets the X resource Xft.dpi before the programs start, as a desktop's settings
# daemon does for a scaled desktop (100 makes Qt scale by 1.0417, 120 by 1.25, 144 by 1.5).
# seconds is each program's measured time (default 60; MISTVALE_BUILD_DIR picks the build;
# MISTVALE_PROGRAM names an already built program to measure instead, say an older build, and
# MISTVALE_FLOOR_PROGRAM likewise the floor). The shares are of one core: 100% is one core
# fully busy.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MISTVALE_BUILD_DIR:-$root/build/release}"
monitors=1
seconds=60
xft_dpi=
while [ $# -gt 0 ]; do
  case "$1" in
    --monitors)
      monitors="${2:?--monitors needs a count}"
      shift 2
      ;;
    --monitors=*)
      monitors="${1#--monitors=}"
      shift
      ;;
    --xft-dpi)
      xft_dpi="${2:?--xft-dpi needs a value}"
      shift 2
      ;;
    --xft-dpi=*)
      xft_dpi="${1#--xft-dpi=}"
      shift
      ;;
    *)
      seconds="$1"
      shift
      ;;
  esac
done
if ! [[ "$monitors" =~ ^[1-4]$ ]] || ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]] ||
  ! [[ "$xft_dpi" =~ ^([1-9][0-9]*)?$ ]]; then
  echo "usage: $0 [--monitors 1-4] [--xft-dpi DPI] [seconds]" >&2
  exit 2
fi
warmup=5
width=1920
height=1080
xsnow_program=/usr/games/xsnow

"$root/scripts/install-deps.sh" packages.txt packages-test.txt >/dev/null
program="${MISTVALE_PROGRAM:-}"
floor_program="${MISTVALE_FLOOR_PROGRAM:-}"
targets=()
[ -z "$program" ] && targets+=(mistvale)
[ -z "$floor_program" ] && targets+=(mistvale_overlay_floor)
if [ "${#targets[@]}" -gt 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMISTVALE_BUILD_TESTS=OFF -DMISTVALE_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" --target "${targets[@]}" >/dev/null
fi
program="${program:-$build/app/mistvale}"
floor_program="${floor_program:-$build/tools/overlay_floor/mistvale_overlay_floor}"

# shellcheck source=scripts/virtual-desktop.sh
source "$root/scripts/virtual-desktop.sh"
virtual_desktop_start "$((width * monitors))x$height" -br
if [ -n "$xft_dpi" ]; then echo "Xft.dpi: $xft_dpi" | xrdb -merge; fi
export DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
mkdir -p "$session/home" "$session/config"
export HOME="$session/home" XDG_CONFIG_HOME="$session/config"

if [ "$monitors" -gt 1 ]; then
  # Side by side columns of the one screen, at 96 dots per inch.
  for ((i = 0; i < monitors; i++)); do
    output=none
    [ "$i" -eq 0 ] && output=screen
    xrandr --setmonitor "cpu-share-$i" \
      "$width/$((width * 254 / 960))x$height/$((height * 254 / 960))+$((i * width))+0" "$output" \
      >/dev/null
  done
fi

picom --backend xrender --config /dev/null </dev/null >"$session/picom.log" 2>&1 &
picom_pid=$!
started_pids+=("$picom_pid")
# picom owns its selection within a moment; the programs wait for it anyway.
sleep 1

ticks_per_second="$(getconf CLK_TCK)"
# User plus system time of a process, in clock ticks (fields 14 and 15 of its stat line,
# counted after the parenthesised command name).
cpu_ticks() {
  local stat
  stat="$(cat "/proc/$1/stat")"
  stat="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $stat
  echo $((${12} + ${13}))
}

# Per mille of one core, printed as a percentage with one decimal.
print_share() {
  printf '  %-9s %3d.%d%% of one core\n' "$1" $(($2 / 10)) $(($2 % 10))
}

# measure <name> <pid>: samples the program, the X server and picom for $seconds and prints
# their shares; leaves the whole desktop's share in per mille in $desktop_share.
desktop_share=0
measure() {
  local name="$1" pid="$2" p used total=0
  local -A before
  local pids=("$pid" "$xvfb_pid" "$picom_pid")
  local labels=("$name" Xvfb picom)
  for p in "${pids[@]}"; do before[$p]="$(cpu_ticks "$p")"; done
  local start_ns end_ns elapsed_ms
  start_ns="$(date +%s%N)"
  sleep "$seconds"
  end_ns="$(date +%s%N)"
  elapsed_ms=$(((end_ns - start_ns) / 1000000))
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "cpu-share.sh: $name ended while it was measured" >&2
    exit 1
  fi
  echo "$name: ${seconds} s on $monitors ${width}x$height monitor(s) after ${warmup} s of warm-up"
  for i in 0 1 2; do
    p="${pids[$i]}"
    used=$(($(cpu_ticks "$p") - before[$p]))
    total=$((total + used))
    print_share "${labels[$i]}" $((used * 1000 * 1000 / ticks_per_second / elapsed_ms))
  done
  desktop_share=$((total * 1000 * 1000 / ticks_per_second / elapsed_ms))
  print_share desktop "$desktop_share"
}

# stop <pid>: ends a program this script started and waits until it is gone.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

echo "cpu-share.sh: Xvfb, openbox, picom xrender${xft_dpi:+, Xft.dpi $xft_dpi}; $(nproc) cores," \
  "load $(cut -d ' ' -f 1-3 /proc/loadavg) before the runs"

# Mistvale at the default settings, so that the snow is what a user sees at first launch. The
# debug log names the renderer and the frame rates it chose.
MISTVALE_DEBUG=1 LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb "$program" \
  </dev/null >"$session/mistvale.log" 2>&1 &
app_pid=$!
started_pids+=("$app_pid")
sleep "$warmup"
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "cpu-share.sh: mistvale ended early:" >&2
  cat "$session/mistvale.log" >&2
  exit 1
fi
# The measurement means something only while overlays cover every monitor: one window per
# monitor, or one over the whole screen.
# covers_monitors <window title pattern>: whether such windows cover every monitor.
covers_monitors() {
  local tree per_monitor whole
  tree="$(xwininfo -root -tree)"
  per_monitor="$(grep -c "$1.*  ${width}x$height+" <<<"$tree" || true)"
  whole="$(grep -c "$1.*  $((width * monitors))x$height+0+0" <<<"$tree" || true)"
  [ "$per_monitor" -eq "$monitors" ] || [ "$whole" -eq 1 ]
}
if ! covers_monitors '"Mistvale": ("[^"]*" "Mistvale")'; then
  echo "cpu-share.sh: no overlay over each of $monitors monitor(s):" >&2
  xwininfo -root -tree | grep -i mistvale >&2 || true
  cat "$session/mistvale.log" >&2
  exit 1
fi
measure mistvale "$app_pid"
mistvale_share="$desktop_share"
grep -i "renderer\|frames per second\|fps" "$session/mistvale.log" | head -n 5 || true
stop "$app_pid"

# The floor: a transparent overlay over the screen that only clears and presents.
LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb "$floor_program" \
  </dev/null >"$session/floor.log" 2>&1 &
floor_pid=$!
started_pids+=("$floor_pid")
sleep "$warmup"
if ! kill -0 "$floor_pid" 2>/dev/null || ! covers_monitors '"Mistvale floor"'; then
  echo "cpu-share.sh: the floor program shows no overlay over the screen:" >&2
  cat "$session/floor.log" >&2
  exit 1
fi
measure floor "$floor_pid"
floor_share="$desktop_share"
stop "$floor_pid"

# xsnow, the peer, at its defaults on the same desktop.
"$xsnow_program" -noconfig -hidemenu </dev/null >"$session/xsnow.log" 2>&1 &
xsnow_pid=$!
started_pids+=("$xsnow_pid")
sleep "$warmup"
if ! kill -0 "$xsnow_pid" 2>/dev/null; then
  echo "cpu-share.sh: xsnow ended early:" >&2
  cat "$session/xsnow.log" >&2
  exit 1
fi
measure xsnow "$xsnow_pid"
xsnow_share="$desktop_share"
stop "$xsnow_pid"

if [ "$xsnow_share" -gt 0 ]; then
  ratio=$((mistvale_share * 100 / xsnow_share))
  printf 'ratio: mistvale/xsnow whole desktop %d.%02dx\n' $((ratio / 100)) $((ratio % 100))
fi
if [ "$mistvale_share" -gt 0 ]; then
  ratio=$((floor_share * 100 / mistvale_share))
  printf 'ratio: floor/mistvale whole desktop %d.%02dx\n' $((ratio / 100)) $((ratio % 100))
fi
