#!/usr/bin/env bash
# The floor under velnoPDF's page turn: bench-startup-floor turn, a bare
# WebKitGTK window whose page draws one of two kept page images on a click of
# its Next button or on the key n, turned as viewer_speed.sh turns the viewers' pages
# (bench-screen-change sends the input and reads the page box every 2 ms until
# it has stayed still for 0.5 s), with WebKit's compositing on and off, under
# a virtual X display:
#   turn_floor.sh <build folder> [turns]
# Prints the medians (ms) from the press to the first and to the last change
# of the page box, for the clicks and for the keys of each mode, and the
# machine's load averages before and after.
set -uo pipefail
build=$(realpath "$1") turns=${2:-20}
screen="$build/bench-screen-change" floor="$build/bench-startup-floor"
for tool in "$screen" "$floor"; do
  [ -x "$tool" ] || { echo "turn_floor.sh: no $tool (build it with cmake --build build)" >&2; exit 2; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-noreset -r -screen 0 1280x900x24" dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d)
started=""
trap '[ -n "$started" ] && kill "$started" 2>/dev/null; rm -rf "$work"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1
unset WEBKIT_DISABLE_COMPOSITING_MODE
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for mode in on off; do
  if [ "$mode" = off ]; then
    WEBKIT_DISABLE_COMPOSITING_MODE=1 "$floor" turn 2>"$work/log" &
  else
    "$floor" turn 2>"$work/log" &
  fi
  started=$!
  for _ in $(seq 1 600); do grep -q ' message$' "$work/log" && break; sleep 0.05; done
  grep -q ' message$' "$work/log" || { echo "turn_floor.sh: the window did not get ready" >&2; exit 1; }
  win=$(xdotool search --onlyvisible --pid "$started" 2>/dev/null | head -1)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 0.5
  # Inside the page box, off its edges.
  region=($((X + 202)) $((Y + 62)) 396 516)
  : >"$work/$mode"
  for _ in $(seq 1 "$turns"); do
    echo "click $("$screen" click $((X + 60)) $((Y + 35)) "${region[@]}" 500 10000)" >>"$work/$mode"
    echo "key $("$screen" key n "${region[@]}" 500 10000)" >>"$work/$mode"
  done
  kill "$started" && wait "$started" 2>/dev/null
  started=""
  for input in click key; do
    printf 'compositing %-3s %-5s first %6s ms, whole %6s ms (%s turns)\n' "$mode" "$input" \
      "$(awk -v i="$input" '$1 == i { print $2 }' "$work/$mode" | median)" \
      "$(awk -v i="$input" '$1 == i { print $3 }' "$work/$mode" | median)" \
      "$(awk -v i="$input" '$1 == i && NF >= 4' "$work/$mode" | wc -l)"
  done
done
echo "load averages before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
