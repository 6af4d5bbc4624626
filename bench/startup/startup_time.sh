#!/usr/bin/env bash
# Time from starting the program with a PDF to the page's first "page-changed"
# message, over five runs under a virtual X display; prints each run and the median.
#   startup_time.sh <velnopdf> [runs]
set -uo pipefail
viewer=$(realpath "$1") runs=${2:-5}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" VELNO_DEBUG_FONTS=1 LIBGL_ALWAYS_SOFTWARE=1
src=$(find /usr/share/doc/shared-mime-info -name '*.pdf' 2>/dev/null | head -1)
[ -f "$src" ] || src=$(find /usr/share/doc -name "*.pdf" -size +10k | head -1)
cp "$src" "$work/sample.pdf"

times=()
for run in $(seq 1 "$runs"); do
  log="$work/stderr.$run"
  start=$(date +%s%N)
  "$viewer" "$work/sample.pdf" 2>"$log" &
  pid=$!
  elapsed=""
  for _ in $(seq 1 3000); do
    if grep -q '^\[webview\] {"kind":"page-changed"' "$log"; then
      elapsed=$((($(date +%s%N) - start) / 1000000))
      break
    fi
    sleep 0.005
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  [ -n "$elapsed" ] || { echo "run $run: no page-changed within 15 s" >&2; exit 1; }
  echo "run $run: ${elapsed} ms"
  times+=("$elapsed")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}')
echo "median start to first page-changed: ${median} ms over ${runs} runs"
