#!/usr/bin/env bash
# Builds the screenshot tool if needed and saves pictures of every window under a virtual
# X server: the splash window, the main window at start and with each settings
# panel shown, its three menus, each window of the Tools menu, the About window and
# each help page (window and whole page). No modem is needed.
#
# Usage: scripts/screenshots.sh [--dark] [BUILD_DIR] [OUTPUT_DIR]
#   --dark      the windows under a dark palette, as a dark desktop theme gives one
#   BUILD_DIR   default: build (configured with the default preset when missing)
#   OUTPUT_DIR  default: BUILD_DIR/screenshots
set -euo pipefail
cd "$(dirname "$0")/.."

dark=()
if [ "${1:-}" = "--dark" ]; then
  dark=(--dark)
  shift
fi
build_dir=${1:-build}
out_dir=${2:-$build_dir/screenshots}

if [ ! -f "$build_dir/build.ninja" ] && [ ! -f "$build_dir/Makefile" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build_dir" --target vextan-screenshots

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (package xvfb)" >&2; exit 1; }
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
rm -f "$out_dir"/*.png

# Without a window manager there are no frames: the pictures show client areas.
QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build_dir/bin/vextan-screenshots" "${dark[@]}" "$out_dir"

ls -1 "$out_dir"/*.png
