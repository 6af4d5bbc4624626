#!/usr/bin/env bash
# Start-up of the program beside its floor, under a virtual X display.
#   startup_time.sh <velnopdf> [runs]
# Each run starts the program with a PDF and, alternately before and after it,
# bench-startup-floor (beside the program: a bare WebKitGTK window whose
# one-line page posts one message). Both print time marks on standard error
# (VELNO_STARTUP_TRACE=1); the phases are measured from the moment the script
# starts each process. After one start of each that is not counted, prints
# each run, then the median of every phase, the median time to the first
# "page-changed" and to the first page image, the floor's median time to its
# first message, all measured in this run, and the ratio of the first to the
# last, with the machine's load averages before and after the runs.
set -uo pipefail
viewer=$(realpath "$1") runs=${2:-10}
floor="$(dirname "$viewer")/bench-startup-floor"
[ -x "$floor" ] || { echo "startup_time.sh: no $floor (build it with cmake --build build)" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  VELNO_STARTUP_TRACE=1
unset VELNO_DEBUG_FONTS VELNO_PDFIUM_DLL PDFIUM_AUTO_CACHE_DIR
src=$(find /usr/share/doc/shared-mime-info -name '*.pdf' 2>/dev/null | head -1)
[ -f "$src" ] || src=$(find /usr/share/doc -name "*.pdf" -size +10k | head -1)
cp "$src" "$work/sample.pdf"

# The phases, in order: name, then the pattern of the first mark that ends it.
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
)
# Lines of the phases above in each run's file.
changed_line=10 image_line=12
floor_phases=(
  "process start to main|main"
  "toolkit ready|toolkit"
  "window and browser control|window"
  "page asked|browser"
  "first page message|message"
)

# now_ns: the shell's own clock, without starting a process.
now_ns() { local t=${EPOCHREALTIME/./}; echo "${t}000"; }

# run_one <kind> <run>: one start, the phases' times in ms in $work/<kind>.<run>.
run_one() {
  local kind=$1 run=$2 log="$work/$1.$2.log" done_mark start pid
  if [ "$kind" = velno ]; then
    done_mark='answered velno://localhost/pdfium/page.fit.png'
    start=$(now_ns)
    "$viewer" "$work/sample.pdf" 2>"$log" &
  else
    done_mark=' message'
    start=$(now_ns)
    "$floor" 2>"$log" &
  fi
  pid=$!
  for _ in $(seq 1 750); do
    grep -q "$done_mark" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  local children
  children=$(pgrep -P "$pid" | tr '\n' ' ')
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # Its browser processes and page helpers end after it: the next start waits
  # for them, so that it does not share the processors with their ending.
  for _ in $(seq 1 250); do
    local left=""
    for child in $children; do kill -0 "$child" 2>/dev/null && left=1; done
    [ -z "$left" ] && break
    sleep 0.02
  done
  grep -q "$done_mark" "$log" || { echo "run $run: $kind did not get to '$done_mark' within 15 s" >&2; exit 1; }
  local -n phases="${kind}_phases"
  : >"$work/$kind.$run"
  for phase in "${phases[@]}"; do
    local pattern=${phase#*|}
    local ns
    # The first mark whose text (after the time) begins with the pattern.
    ns=$(awk -v p="$pattern" '$1 == "[startup]" { rest = substr($0, length($1) + length($2) + 3); if (index(rest, p) == 1) { print $2; exit } }' "$log")
    if [ -n "$ns" ]; then
      echo "$(((ns - start) / 1000))" >>"$work/$kind.$run"  # microseconds
    else
      echo "-" >>"$work/$kind.$run"
    fi
  done
}

ms() { awk -v us="$1" 'BEGIN { if (us == "-") print "-"; else printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
load_averages() { cut -d' ' -f1-3 /proc/loadavg; }

# One start of each first, not counted: the first to start under the fresh
# home and session finds nothing made yet that later starts find (the floor's
# took 3 to 7 s where its later starts took 0.3 to 1 s).
for kind in floor velno; do run_one "$kind" 0; done
echo "warm-up (not counted): page-changed $(ms "$(sed -n "${changed_line}p" "$work/velno.0")") ms," \
  "floor $(ms "$(sed -n 5p "$work/floor.0")") ms"

load_before=$(load_averages)
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then order="floor velno"; else order="velno floor"; fi
  for kind in $order; do run_one "$kind" "$run"; done
  changed_us=$(sed -n "${changed_line}p" "$work/velno.$run") floor_us=$(sed -n 5p "$work/floor.$run")
  echo "run $run: page-changed $(ms "$changed_us") ms," \
    "first image $(ms "$(sed -n "${image_line}p" "$work/velno.$run")") ms, floor $(ms "$floor_us") ms," \
    "ratio $(ratio "$changed_us" "$floor_us")"
done
load_after=$(load_averages)

# median_of <kind> <line>: the median over the runs of that phase, in ms.
median_of() {
  for run in $(seq 1 "$runs"); do sed -n "$2p" "$work/$1.$run"; done | grep -v '^-$' | sort -n |
    awk '{a[NR]=$1} END { if (NR == 0) { print "-"; exit } m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f", m / 1000 }'
}

report() {
  local kind=$1 title=$2
  local -n phases="${kind}_phases"
  echo
  echo "$title (median of $runs runs; ms since the process was started)"
  printf '  %-34s %9s %9s\n' "phase ends" "at" "phase"
  local line=0 previous=0
  for phase in "${phases[@]}"; do
    line=$((line + 1))
    local at
    at=$(median_of "$kind" "$line")
    printf '  %-34s %9s %9s\n' "${phase%%|*}" "$at" "$(awk -v a="$at" -v p="$previous" 'BEGIN { if (a == "-") print "-"; else printf "%.1f", a - p }')"
    [ "$at" != "-" ] && previous=$at
  done
}

report velno "velnoPDF"
report floor "bare WebKitGTK floor"
changed=$(median_of velno "$changed_line")
image=$(median_of velno "$image_line")
floor_ms=$(median_of floor 5)
echo
echo "median start to first page-changed: ${changed} ms; to the first page image: ${image} ms;" \
  "floor (bare WebKitGTK window to its page's first message): ${floor_ms} ms; over ${runs} runs"
echo "ratio of the medians, first page-changed to the floor: $(ratio "$changed" "$floor_ms")" \
  "(first page image to the floor: $(ratio "$image" "$floor_ms"))"
echo "load averages (1, 5, 15 min) on $(nproc) processors: ${load_before} before, ${load_after} after"
