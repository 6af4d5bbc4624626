#!/usr/bin/env bash
# Configures and builds velnoPDF into build/ (the program is build/velnopdf),
# with full debug information unless VELNO_DEBUG_INFO says otherwise (none or
# lines: CI reads none).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNO_DEBUG_INFO="${VELNO_DEBUG_INFO:-}" >/dev/null
cmake --build build
