#!/usr/bin/env bash
# Installs what is missing, builds Vextan and starts it on an emulated modem (an
# 868 MHz modem at 9600 baud, no parity) that the program reaches as COM1.
# Without a display it reads the emulated modem with the command-line front end.
#
# ./run.sh --pair (or VEXTAN_PAIR=1 ./run.sh) starts a second emulated 868 MHz modem
# as COM2, on one air with the first, set to another network ID: Tools -> Compare
# Modems shows the difference, "Make the second modem match" mends it, and Tools ->
# Link Test then carries frames between the two.
set -euo pipefail
pair=${VEXTAN_PAIR:-}
for arg in "$@"; do
  case $arg in
    --pair) pair=1 ;;
    *) echo "usage: ./run.sh [--pair]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")"
scripts/deps.sh
cmake --preset default >/dev/null
# Only the three programs it runs: the tests are ./test.sh's to build.
cmake --build --preset default --target vextan vextan-cli vextan-emulator

bin=build/bin
config=$(mktemp -d "${TMPDIR:-/tmp}/vextan-demo.XXXXXX")
emulator_pid=
second_pid=
cleanup() {
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null && wait "$emulator_pid" 2>/dev/null
  [ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null && wait "$second_pid" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT INT TERM

# A private configuration folder: the link COM1 -> the emulator's pseudo-terminal
# lives there and nowhere else. The emulated modem wants 900 ms of silence around
# "+++": Vextan waits 1.0 to 1.1 s, and a busy desktop can delay the emulator's
# view of the line by more than the few milliseconds 1000 ms would leave.
export XDG_CONFIG_HOME="$config"
air=()
[ -n "$pair" ] && air=(--air "$config/air")
"$bin/vextan-emulator" --family 868 --baud 9600 --parity none --guard-time 900 --link COM1 \
  --state "$config/modem-state" "${air[@]}" >"$config/emulator.out" 2>"$config/emulator.err" &
emulator_pid=$!
if [ -n "$pair" ]; then
  printf 'family=868\nID=1234\n' >"$config/second-state"
  "$bin/vextan-emulator" --family 868 --baud 9600 --parity none --guard-time 900 --link COM2 \
    --state "$config/second-state" "${air[@]}" \
    >"$config/second.out" 2>"$config/second.err" &
  second_pid=$!
fi
for com in com1 ${pair:+com2}; do
  for _ in $(seq 50); do
    [ -e "$config/vextan/ports/$com" ] && break
    sleep 0.1
  done
  if [ ! -e "$config/vextan/ports/$com" ]; then
    echo "The modem emulator for ${com^^} did not start:" >&2
    cat "$config/emulator.err" "$config/second.err" 2>/dev/null >&2
    exit 1
  fi
done
echo "Emulated 868 MHz modem on $(head -n1 "$config/emulator.out"), reachable as COM1."
if [ -n "$pair" ]; then
  echo "Emulated 868 MHz modem on $(head -n1 "$config/second.out"), reachable as COM2," \
    "on one air with COM1, network ID 0x1234."
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/vextan"
elif [ -n "$pair" ]; then
  echo "No display: comparing, pairing and testing the two modems with vextan-cli."
  "$bin/vextan-cli" compare port:COM1 port:COM2 || true
  "$bin/vextan-cli" pair --port COM1 --to COM2
  "$bin/vextan-cli" link-test --port COM1 --to COM2 --count 50
else
  echo "No display: reading the emulated modem with vextan-cli."
  "$bin/vextan-cli" --port COM1 read
  echo "On a desktop, ./run.sh starts the window instead; click Connect, then Read Settings."
fi
