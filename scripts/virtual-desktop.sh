# Sourced by the scripts that need a desktop of their own: a virtual X server with openbox
# and a private session bus, all ended when the script exits, however it exits.
#
#   virtual_desktop_start <width>x<height> [Xvfb options...]
# starts them and exports DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR; the folder
# $session holds their logs; $xvfb_pid is the server's process. Processes a script starts
# later go into started_pids to be ended with the rest.

session="$(mktemp -d "${TMPDIR:-/tmp}/mistvale-desktop.XXXXXX")"
started_pids=()
virtual_desktop_cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${started_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$session"
}
trap virtual_desktop_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to ten seconds for a command to succeed.
wait_for() {
  local tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ]; then
      echo "$0: gave up waiting for: $*" >&2
      return 1
    fi
    sleep 0.1
  done
}

virtual_desktop_start() {
  local size="$1"
  shift
  # Xvfb chooses a free display itself and writes its number to descriptor 3.
  Xvfb -displayfd 3 -screen 0 "${size}x24" +extension RANDR -nolisten tcp -noreset "$@" \
    3>"$session/display" </dev/null >"$session/xvfb.log" 2>&1 &
  xvfb_pid=$!
  started_pids+=("$xvfb_pid")
  wait_for test -s "$session/display"
  export DISPLAY=":$(head -n 1 "$session/display")"
  wait_for xprop -root

  # Openbox claims the display well before it handles requests (a window mapped in between
  # is never shown); it runs the startup command once it is ready.
  openbox --sm-disable --startup "touch $session/openbox-ready" \
    </dev/null >"$session/openbox.log" 2>&1 &
  started_pids+=("$!")
  wait_for test -e "$session/openbox-ready"

  dbus-daemon --session --nofork --nopidfile --print-address=3 \
    3>"$session/dbus-address" </dev/null >"$session/dbus.log" 2>&1 &
  started_pids+=("$!")
  wait_for test -s "$session/dbus-address"
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$session/dbus-address")"
  export DBUS_SESSION_BUS_ADDRESS
  mkdir -m 700 "$session/runtime"
  export XDG_RUNTIME_DIR="$session/runtime"
}
