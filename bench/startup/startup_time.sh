#!/usr/bin/env bash
# Start-up of the program beside its floor, measured on the screen, under a
# virtual X display.
#   startup_time.sh <velnopdf> [runs]
# Each run starts the program with a PDF and bench-startup-floor (beside the
# program: a bare WebKitGTK window whose page paints one line of text where
# the program shows the PDF's first line, and posts one message), each once
# with WebKit's compositing on and once with it off
# (WEBKIT_DISABLE_COMPOSITING_MODE=1), the program's "on" being its own
# choice (off where GL is Mesa's software renderer, as here); the order of
# the two modes and of the two programs turns from run to run. Beside each start, bench-startup-screen
# reads the window's pixels every 3 ms and marks the first read that shows
# that line of text on screen. Both programs also print time marks on standard
# error (VELNO_STARTUP_TRACE=1); every phase is measured from the moment the
# script starts the process. After one start of each in each mode that is not
# counted (the first also finds where the PDF's first line shows), prints each
# run, then per mode the median of every phase of both, the median time to the
# page on screen beside the floor's and their ratio, with the machine's load
# averages before and after the runs.
set -uo pipefail
viewer=$(realpath "$1") runs=${2:-10}
floor="$(dirname "$viewer")/bench-startup-floor" screen="$(dirname "$viewer")/bench-startup-screen"
for tool in "$floor" "$screen"; do
  [ -x "$tool" ] || { echo "startup_time.sh: no $tool (build it with cmake --build build)" >&2; exit 2; }
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" LIBGL_ALWAYS_SOFTWARE=1 VELNO_STARTUP_TRACE=1
unset VELNO_DEBUG_FONTS VELNO_PDFIUM_DLL PDFIUM_AUTO_CACHE_DIR WEBKIT_DISABLE_COMPOSITING_MODE
src=$(find /usr/share/doc/shared-mime-info -name '*.pdf' 2>/dev/null | head -1)
[ -f "$src" ] || src=$(find /usr/share/doc -name "*.pdf" -size +10k | head -1)
cp "$src" "$work/sample.pdf"
# Both windows open at the display's top-left corner at 800 × 600 (no window
# manager places them; the program's placement file does not exist yet).
window_box=(0 0 800 600)

# The phases, in order: name, then the pattern of the first mark that ends it
# (in the program's marks and the screen's mark together).
velno_phases=(
  "process start to main|main"
  "toolkit ready|toolkit"
  "window|window"
  "browser control created|browser"
  "menus, as the browser starts|menus"
  "page requested|request velno://localhost/index.html"
  "page committed|load-committed"
  "page loaded (its load event)|load-finished"
  "first page message|message"
  "first page-changed|message page-changed"
  "first page image asked|request velno://localhost/pdfium/page.fit.png"
  "first page image answered|answered velno://localhost/pdfium/page.fit.png"
  "page on screen|on screen"
  "later fragments asked|request velno://localhost/fragments/"
  "PDF.js asked|request velno://localhost/pdfjs/pdf.js"
  "an exact-size page image asked|request velno://localhost/pdfium/page.png"
)
floor_phases=(
  "process start to main|main"
  "toolkit ready|toolkit"
  "window and browser control|window"
  "page asked|browser"
  "first page message|message"
  "text on screen|on screen"
)
# The lines, in each run's file, of the phases the run lines quote.
velno_changed_line=10 velno_screen_line=13 floor_screen_line=6
modes=(on off)
mode_title() { if [ "$1" = on ]; then echo "compositing on"; else echo "compositing off (WEBKIT_DISABLE_COMPOSITING_MODE=1)"; fi; }

# now_ns: the shell's own clock, without starting a process.
now_ns() { local t=${EPOCHREALTIME/./}; echo "${t}000"; }

# start_kind <kind> <mode> <log>: starts the program or the floor; pid in $started.
start_kind() {
  local kind=$1 mode=$2 log=$3
  (
    [ "$mode" = off ] && export WEBKIT_DISABLE_COMPOSITING_MODE=1
    if [ "$kind" = velno ]; then exec "$viewer" "$work/sample.pdf" 2>"$log"; fi
    exec "$floor" "$line_x" "$line_y" "$line_h" "$line_text" 2>"$log"
  ) &
  started=$!
}

# stop_kind <pid>: ends it, then waits until its browser processes and page
# helpers have ended too.
# shellcheck source=../common/processes.sh
. "$(dirname "$0")/../common/processes.sh"
stop_kind() { stop_tree "$1"; }

# wait_mark <log> <pattern> <pid> <tries>: waits, 20 ms a try, for a mark.
wait_mark() {
  for _ in $(seq 1 "$4"); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}

# run_one <kind> <mode> <run>: one start, the phases' times in µs in $work/<mode>.<kind>.<run>.
run_one() {
  local kind=$1 mode=$2 run=$3 base="$work/$2.$1.$3" start poller
  rm -f "$base.ready"
  "$screen" watch "${line_box[@]}" "$min_dark" "$min_light" 15000 "$base.ready" >"$base.screen" &
  poller=$!
  until [ -e "$base.ready" ]; do kill -0 "$poller" 2>/dev/null || break; sleep 0.005; done
  start=$(now_ns)
  start_kind "$kind" "$mode" "$base.log"
  wait "$poller"
  local seen=$?
  # The program goes on to its later fragments and PDF.js, which are phases too.
  [ "$kind" = velno ] && [ "$seen" -eq 0 ] && wait_mark "$base.log" 'answered velno://localhost/pdfjs/pdf.js' "$started" 150
  stop_kind "$started"
  [ "$seen" -eq 0 ] || { echo "run $run: $kind ($(mode_title "$mode")) showed no text on screen within 15 s" >&2; exit 1; }
  local -n phases="${kind}_phases"
  : >"$base"
  for phase in "${phases[@]}"; do
    local pattern=${phase#*|} ns
    # The first mark whose text (after the time) begins with the pattern.
    ns=$(cat "$base.log" "$base.screen" | awk -v p="$pattern" '$1 == "[startup]" { rest = substr($0, length($1) + length($2) + 3); if (index(rest, p) == 1) { print $2; exit } }')
    if [ -n "$ns" ]; then echo "$(((ns - start) / 1000))" >>"$base"; else echo "-" >>"$base"; fi
  done
}

ms() { awk -v us="$1" 'BEGIN { if (us == "-" || us == "") print "-"; else printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
load_averages() { cut -d' ' -f1-3 /proc/loadavg; }
phase_of() { sed -n "$2p" "$1"; }

# Where the PDF's first line shows: the program is started once (not counted)
# and, once it has loaded everything it loads, the topmost line of text on its
# page is read off the screen; the floor paints its line there, and a start
# counts as on screen once that box holds a third of the line's dark pixels
# and half of its light ones.
start_kind velno off "$work/locate.log"
wait_mark "$work/locate.log" 'answered velno://localhost/pdfjs/pdf.js' "$started" 750 ||
  { echo "startup_time.sh: the program did not load PDF.js within 15 s" >&2; exit 1; }
window=$(xdotool search --onlyvisible --name '^velnoPDF' 2>/dev/null | head -1)
[ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window")"  # X Y WIDTH HEIGHT
[ "${X:-}/${Y:-}/${WIDTH:-}/${HEIGHT:-}" = "$(IFS=/; echo "${window_box[*]}")" ] ||
  { echo "startup_time.sh: the program's window is not at ${window_box[*]} (x y width height)" >&2; exit 1; }
previous="" found=""
for _ in $(seq 1 100); do
  box=$("$screen" locate "${window_box[@]}")
  [ -n "$box" ] && [ "$box" = "$previous" ] && { found=$box; break; }
  previous=$box
  sleep 0.1
done
stop_kind "$started"
[ -n "$found" ] || { echo "startup_time.sh: no line of text found on the program's page" >&2; exit 1; }
read -r line_x line_y line_w line_h line_dark line_light <<<"$found"
line_box=("$line_x" "$line_y" "$line_w" "$line_h")
min_dark=$((line_dark / 3)) min_light=$((line_light / 2))
line_text=$(pdftotext -l 1 "$work/sample.pdf" - 2>/dev/null | awk 'NF { print; exit }')
[ -n "$line_text" ] || line_text="velnoPDF"
echo "the page's first line: \"$line_text\", ${line_w} × ${line_h} px at (${line_x}, ${line_y}) of the window;" \
  "on screen once it holds ${min_dark} dark and ${min_light} light pixels"

# One start of each in each mode first, not counted: the first to start under
# the fresh home and session finds nothing made yet that later starts find
# (the floor's took 3 to 7 s where its later starts took 0.3 to 1 s).
for mode in "${modes[@]}"; do
  for kind in floor velno; do run_one "$kind" "$mode" 0; done
  echo "warm-up, $(mode_title "$mode") (not counted): page on screen" \
    "$(ms "$(phase_of "$work/$mode.velno.0" "$velno_screen_line")") ms," \
    "floor $(ms "$(phase_of "$work/$mode.floor.0" "$floor_screen_line")") ms"
done

load_before=$(load_averages)
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then mode_order="on off" kind_order="floor velno"; else mode_order="off on" kind_order="velno floor"; fi
  for mode in $mode_order; do
    for kind in $kind_order; do run_one "$kind" "$mode" "$run"; done
  done
  for mode in "${modes[@]}"; do
    shown=$(phase_of "$work/$mode.velno.$run" "$velno_screen_line")
    floor_shown=$(phase_of "$work/$mode.floor.$run" "$floor_screen_line")
    echo "run $run, compositing $mode: page on screen $(ms "$shown") ms" \
      "(first page-changed $(ms "$(phase_of "$work/$mode.velno.$run" "$velno_changed_line")") ms)," \
      "floor on screen $(ms "$floor_shown") ms, ratio $(ratio "$shown" "$floor_shown")"
  done
done
load_after=$(load_averages)

# median_of <mode> <kind> <line>: the median over the runs of that phase, in ms.
median_of() {
  for run in $(seq 1 "$runs"); do phase_of "$work/$1.$2.$run" "$3"; done | grep -v '^-$' | sort -n |
    awk '{a[NR]=$1} END { if (NR == 0) { print "-"; exit } m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f", m / 1000 }'
}

# report <mode> <kind> <title>: the phase table.
report() {
  local mode=$1 kind=$2 title=$3
  local -n phases="${kind}_phases"
  echo
  echo "$title, $(mode_title "$mode") (median of $runs runs; ms since the process was started)"
  printf '  %-34s %9s %9s\n' "phase ends" "at" "phase"
  local line=0 previous=0
  for phase in "${phases[@]}"; do
    line=$((line + 1))
    local at
    at=$(median_of "$mode" "$kind" "$line")
    printf '  %-34s %9s %9s\n' "${phase%%|*}" "$at" "$(awk -v a="$at" -v p="$previous" 'BEGIN { if (a == "-") print "-"; else printf "%.1f", a - p }')"
    [ "$at" != "-" ] && previous=$at
  done
}

for mode in "${modes[@]}"; do
  report "$mode" velno "velnoPDF"
  report "$mode" floor "bare WebKitGTK floor"
done
echo
for mode in "${modes[@]}"; do
  shown=$(median_of "$mode" velno "$velno_screen_line")
  floor_shown=$(median_of "$mode" floor "$floor_screen_line")
  echo "$(mode_title "$mode"): launch to the page on screen ${shown} ms (first page-changed" \
    "$(median_of "$mode" velno "$velno_changed_line") ms); floor (a bare WebKitGTK window to its line of text on" \
    "screen) ${floor_shown} ms; ratio of the medians $(ratio "$shown" "$floor_shown"), over ${runs} runs"
done
echo "load averages (1, 5, 15 min) on $(nproc) processors: ${load_before} before, ${load_after} after"
