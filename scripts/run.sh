#!/usr/bin/env bash
# Installs what is missing, builds Pellora and starts it (under Xvfb when
# there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target pellora -j"$(nproc)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/pellora "$@"
else
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/pellora "$@"
fi
