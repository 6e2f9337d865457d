#!/usr/bin/env bash
# Installs what is missing, builds, prepares the run folder run/ (Skin,
# Record, service.ini; db.s3db is made by the program on its first start),
# starts the local fake service with a demo account and starts the program
# against it. Without a display the program runs under Xvfb and a screenshot
# of the login window is saved to run/login.png.
# KIVOLA_RUN_SECONDS=N ends the run after N seconds (0: run until Ctrl-C).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"

run="$here/run"
mkdir -p "$run/Record"
rm -rf "$run/Skin"
cp -r "$here/resources/Skin" "$run/Skin"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

ports="$run/fake-service.ports"
rm -f "$ports"
python3 "$here/tools/fake-service/fake_service.py" --fixture "$here/tools/fake-service/demo.json" \
  --ports-file "$ports" --log "$run/fake-service.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$ports" ] && break; sleep 0.1; done
[ -s "$ports" ] || { echo "the fake service did not start (see $run/fake-service.log)"; exit 1; }
http_port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$ports")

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
  display=":$((90 + RANDOM % 9))"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  sleep 1
  "$here/build/app/kivola" &
  program=$!
  pids+=($program)
  sleep 4
  import -window root "$run/login.png" && echo "Screenshot of the login window: $run/login.png"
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
