#!/usr/bin/env bash
# Builds the program folder and starts the control panel with the receiver simulator.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$top/build" Orvant-I BrenaI SNX_lib orvant_data
cd "$top/build/bin"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./Orvant-I "$@"
else
  echo "No display found: starting Orvant-I under a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./Orvant-I "$@"
fi
