#!/usr/bin/env bash
# Installs what is missing, builds, prepares the run folder run/ (Skin,
# Record, service.ini; db.s3db is made by the program on its first start),
# starts the local fake service with a demo account and starts the program
# against it. With a display the user drives it. Without one it runs under
# Xvfb and is driven as a user would (scripts/drive.sh): it logs in with the
# demo account, calls the demo answering number and hangs up, and saves
# pictures of the login window, the main window and the call into run/.
# KIVOLA_RUN_SECONDS=N ends the run after N seconds (0: run until Ctrl-C).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"

run="$here/run"
mkdir -p "$run/Record"
rm -rf "$run/Skin"
cp -r "$here/resources/Skin" "$run/Skin"
rm -f "$run"/{login,main,call,failed}.png

pids=()
# The last started first: the program before its X server and its service.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT INT TERM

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

# The interpreter itself: a version manager's shim costs seconds at a start.
KIVOLA_PYTHON="$(python3 -c 'import sys; print(sys.executable)')"
export KIVOLA_PYTHON
ports="$run/fake-service.ports"
rm -f "$ports"
"$KIVOLA_PYTHON" "$here/tools/fake-service/fake_service.py" --fixture "$here/tools/fake-service/demo.json" \
  --ports-file "$ports" --log "$run/fake-service.log" &
pids+=($!)
wait_for 60 test -s "$ports" || { echo "the fake service did not start (see $run/fake-service.log)"; exit 1; }
http_port=$("$KIVOLA_PYTHON" -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$ports")

cat > "$run/service.ini" <<INI
[hosts]
service=http://127.0.0.1:$http_port
web=http://127.0.0.1:$http_port
INI

echo "Fake service on 127.0.0.1:$http_port. Log in with the demo account:"
echo "  login name: demo"
echo "  password:   demo123"

export KIVOLA_SIP_BIND=127.0.0.1
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$run"
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and names it once it takes clients.
  displayed="$run/xvfb.display"
  rm -f "$displayed"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayed" 2>"$run/xvfb.log" &
  pids+=($!)
  wait_for 60 test -s "$displayed" || { echo "Xvfb did not start (see $run/xvfb.log)"; exit 1; }
  export DISPLAY=":$(head -n 1 "$displayed")"
  "$here/build/app/kivola" &
  program=$!
  pids+=($program)
  bash "$here/scripts/drive.sh" "$run" "$http_port"
  echo "The program runs on the virtual display $DISPLAY."
else
  "$here/build/app/kivola" &
  program=$!
  pids+=($program)
fi

seconds="${KIVOLA_RUN_SECONDS:-0}"
if [ "$seconds" -gt 0 ]; then
  sleep "$seconds"
else
  wait "$program" || true
fi
