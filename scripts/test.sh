#!/usr/bin/env bash
# Sets up, builds and runs every test: unit and integration tests, the page in
# headless Chromium, the real program under Xvfb; then the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer. Builds and tests run
# on as many processors as the process may use (nproc; taskset limits it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs=$(nproc)

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

status=0
echo "== tests (build/)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 || status=1

echo "== unit tests under ASan and UBSan (build-asan/)"
# Only what the unit tests run: no window, no benchmarks; line tables are
# enough for the sanitizers' reports.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELNO_SANITIZE=ON \
  -DVELNO_BUILD_GUI=OFF -DVELNO_BUILD_BENCH=OFF -DVELNO_DEBUG_INFO=lines >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L unit --output-on-failure -j "$jobs" --timeout 300 || status=1

exit "$status"
