#!/usr/bin/env bash
# Drives the running program on the X server in $DISPLAY as a user would,
# with real key presses and clicks (xdotool): logs in with the demo account,
# waits for the main window, calls the demo answering number and hangs up.
# Saves pictures of the login window, the main window and the call into the
# run folder. Every wait is a bound (60 s) on something that must come.
#
#   drive.sh RUN_FOLDER HTTP_PORT
set -euo pipefail
run="$1"
http_port="$2"
python="${KIVOLA_PYTHON:-python3}"
number=8000  # the demo account's answering number (tools/fake-service/demo.json)

# Runs a command every tenth of a second until it succeeds, for at most $1 s.
wait_for() {
  local bound=$1
  shift
  local end=$((SECONDS + bound))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# The shown window with this caption.
window() { timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }

# A picture of a window, once it has had a moment to paint what it was told.
picture() {
  sleep 1
  import -window "$1" "$run/$2.png"
  echo "Picture of $3: $run/$2.png"
}

fail() {
  import -window root "$run/failed.png" 2>/dev/null || true
  echo "$1 (the screen: $run/failed.png; the service's log: $run/fake-service.log)" >&2
  exit 1
}

# A left click at x,y of a window (pixels of its client area).
click() { xdotool mousemove --sync --window "$1" "$2" "$3" click 1; }

# True once the fake service holds a call to $number in the given state.
call_is() {
  "$python" - "$http_port" "$number" "$1" <<'PY'
import json, sys, urllib.request
port, number, state = sys.argv[1:]
with urllib.request.urlopen("http://127.0.0.1:%s/_control/calls" % port, timeout=10) as reply:
    calls = json.load(reply)["calls"]
sys.exit(0 if any(c["number"] == number and c["state"] == state for c in calls) else 1)
PY
}

# The login window (dialog units of a 9 pt font are 7/4 x 15/8 pixels):
# the login name's box at 22,128 and the password at 22,150, 101 units wide.
login=$(window "KIVOLA2012电脑版") || fail "The login window did not show."
xdotool windowfocus --sync "$login"
click "$login" 127 253
xdotool type --delay 50 demo
click "$login" 127 294
xdotool type --delay 50 demo123
picture "$login" login "the login window"
xdotool key Return

main=$(window "KIVOLA多功能网络电话") || fail "The main window did not open after the login."
picture "$main" main "the main window"

# The softphone page stands at 44,109 of the main window (dialog units of
# its 8 pt font are 6/4 x 13/8 pixels): its number box at 4,4, 129 units
# wide; the call and hang-up buttons at 8,148 and 92,148, 38 x 19 units.
xdotool windowfocus --sync "$main"
click "$main" 147 127
xdotool type --delay 50 "$number"
click "$main" 84 365
wait_for 60 call_is confirmed || fail "The call to $number was not answered."
picture "$main" call "the call to $number"
click "$main" 210 365
wait_for 60 call_is ended || fail "The call to $number did not end on the hang-up button."
echo "Called $number and hung up."
