#!/usr/bin/env bash
# Time from typing a word into the search panel to its first match shown
# highlighted on the page, in the real program on the libtasn1 manual (Debian's
# libtasn1-doc), under a virtual X display. Each run starts the program, opens
# the search panel and types "libtasn1" (the first search: the raw file is
# fetched and parsed by PDF.js), then clears the field and types "Josefsson"
# (the document is already open). Times are taken from the first and from the
# last keystroke (the search waits 200 ms after the last one) to the first
# screen read that shows the highlight; prints each run and the medians.
#   search_time.sh <velnopdf> <wait_for_colour> [runs]
set -uo pipefail
viewer=$(realpath "$1") wait_for_colour=$(realpath "$2") runs=${3:-5}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" "$@"
fi
# shellcheck source=../../tests/e2e/viewer_session.sh
source "$(dirname "$0")/../../tests/e2e/viewer_session.sh"

manual=/usr/share/doc/libtasn1-doc/libtasn1.pdf
[ -f "$manual" ] || { echo "$manual is missing (Debian's libtasn1-doc)" >&2; exit 1; }
work=$(mktemp -d)
trap 'viewer_stop; rm -rf "$work"' EXIT

ms() { echo $((($1 - $2) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Types a word and prints "<ms from first key> <ms from last key>" once the
# highlight shows.
time_search() {
  local first last hit
  first=$(date +%s%N)
  xdotool type "$1"
  last=$(date +%s%N)
  hit=$("$wait_for_colour" "${view[@]}" "$HIGHLIGHT_COLOUR" 30 15000) || { echo "no highlight for $1" >&2; return 1; }
  hit=${hit##* }
  echo "$(ms "$hit" "$first") $(ms "$hit" "$last")"
}

cold_first=() cold_last=() warm_first=() warm_last=()
for run in $(seq 1 "$runs"); do
  rm -rf "$work/run" && mkdir -p "$work/run"
  cp "$manual" "$work/run/manual.pdf"
  viewer_start "$viewer" "$work/run/manual.pdf" "$work/run" || exit 1
  "$wait_for_colour" "$X" "$((Y + 100))" "$WIDTH" "$((HEIGHT - 100))" "$PAGE_WHITE" 20000 15000 >/dev/null ||
    { echo "run $run: no page drawn" >&2; exit 1; }
  toolbar_buttons || exit 1
  search=${buttons[-1]}
  toolbar_y=${search#*,}
  view=("$X" "$((toolbar_y + 30))" "$WIDTH" "$((Y + HEIGHT - toolbar_y - 30))")
  click_at "$search"
  sleep 0.3
  read -r cf cl < <(time_search libtasn1) || exit 1
  xdotool key ctrl+a BackSpace
  "$wait_for_colour" "${view[@]}" "$HIGHLIGHT_COLOUR" 30 5000 gone >/dev/null || { echo "highlight stays" >&2; exit 1; }
  read -r wf wl < <(time_search Josefsson) || exit 1
  viewer_stop
  echo "run $run: first search ${cf} ms from the first key (${cl} ms from the last); next search ${wf} ms (${wl} ms)"
  cold_first+=("$cf") cold_last+=("$cl") warm_first+=("$wf") warm_last+=("$wl")
done
echo "median over $runs runs: first search $(median "${cold_first[@]}") ms from the first key" \
  "($(median "${cold_last[@]}") ms from the last); next search $(median "${warm_first[@]}") ms" \
  "($(median "${warm_last[@]}") ms)"
