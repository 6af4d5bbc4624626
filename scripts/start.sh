#!/usr/bin/env bash
# Sets up, builds and starts the viewer: scripts/start.sh [file.pdf]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "[start] no display found: running the viewer under xvfb-run (nothing will be visible)" >&2
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$root/build/velnopdf" "$@"
fi
exec "$root/build/velnopdf" "$@"
