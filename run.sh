#!/usr/bin/env bash
# Installs what is missing, builds Vextan and starts it on an emulated modem (an
# 868 MHz modem at 9600 baud, no parity) that the program reaches as COM1.
# Without a display it reads the emulated modem with the command-line front end.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake --preset default >/dev/null
# Only the three programs it runs: the tests are ./test.sh's to build.
cmake --build --preset default --target vextan vextan-cli vextan-emulator

bin=build/bin
config=$(mktemp -d "${TMPDIR:-/tmp}/vextan-demo.XXXXXX")
emulator_pid=
cleanup() {
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null && wait "$emulator_pid" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT INT TERM

# A private configuration folder: the link COM1 -> the emulator's pseudo-terminal
# lives there and nowhere else. The emulated modem wants 900 ms of silence around
# "+++": Vextan waits 1.0 to 1.1 s, and a busy desktop can delay the emulator's
# view of the line by more than the few milliseconds 1000 ms would leave.
export XDG_CONFIG_HOME="$config"
"$bin/vextan-emulator" --family 868 --baud 9600 --parity none --guard-time 900 --link COM1 \
  --state "$config/modem-state" >"$config/emulator.out" 2>"$config/emulator.err" &
emulator_pid=$!
for _ in $(seq 50); do
  [ -e "$config/vextan/ports/com1" ] && break
  sleep 0.1
done
if [ ! -e "$config/vextan/ports/com1" ]; then
  echo "The modem emulator did not start:" >&2
  cat "$config/emulator.err" >&2
  exit 1
fi
echo "Emulated 868 MHz modem on $(head -n1 "$config/emulator.out"), reachable as COM1."

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/vextan"
else
  echo "No display: reading the emulated modem with vextan-cli."
  "$bin/vextan-cli" --port COM1 read
  echo "On a desktop, ./run.sh starts the window instead; click Connect, then Read Settings."
fi
