#!/usr/bin/env bash
# Time from typing a word into the search panel to its first match shown
# highlighted on the page, in the real program on the libtasn1 manual (Debian's
# libtasn1-doc), under a virtual X display. Each run starts the program, opens
# the search panel and types "libtasn1" (the first search of the document),
# then clears the field and types "Josefsson" (the document already open).
# Times run from the first and from the last keystroke (the search waits
# 200 ms after the last one) to the first screen read that shows the
# highlight; prints each run and the medians.
#   search_time.sh <build folder> [runs]
set -uo pipefail
build=$(realpath "$1") runs=${2:-5}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/../../tests/e2e/e2e_lib.sh"
export LANGUAGE=en
wait_for_colour=$build/tests/wait_for_colour
highlight=235-255,200-240,70-135  # the search highlight over the white page

manual=/usr/share/doc/libtasn1-doc/libtasn1.pdf
[ -f "$manual" ] || { echo "$manual is missing (Debian's libtasn1-doc)" >&2; exit 1; }
work=$(mktemp -d)

ms() { echo $((($1 - $2) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Types a word; prints "<ms from the first key> <ms from the last key>" once
# the highlight shows.
time_search() {
  local first last hit
  first=$(date +%s%N)
  xdotool type --delay 12 "${1%?}"
  xdotool type --delay 0 "${1: -1}"
  last=$(date +%s%N)
  hit=$("$wait_for_colour" "${view[@]}" "$highlight" 30 15000) || fail "no highlight for $1"
  echo "$(ms "${hit##* }" "$first") $(ms "${hit##* }" "$last")"
}

cold_first=() cold_last=() warm_first=() warm_last=()
for run in $(seq 1 "$runs"); do
  e2e_init "$build" "$work/run"
  e2e_open_copy "$manual"
  e2e_page_drawn "$PDF" 1
  e2e_toolbar_buttons
  search=${E2E_BUTTONS[-1]}
  view=("$X" "$((${search#*,} + 30))" "$WIDTH" "$((Y + HEIGHT - ${search#*,} - 30))")
  xdotool windowfocus "$WIN"
  e2e_click "$search"
  sleep 0.3
  read -r cf cl < <(time_search libtasn1)
  xdotool key ctrl+a BackSpace
  "$wait_for_colour" "${view[@]}" "$highlight" 30 5000 gone >/dev/null || fail "the highlight stays"
  read -r wf wl < <(time_search Josefsson)
  e2e_close
  echo "run $run: first search ${cf} ms from the first key (${cl} ms from the last); next search ${wf} ms (${wl} ms)"
  cold_first+=("$cf") cold_last+=("$cl") warm_first+=("$wf") warm_last+=("$wl")
done
rm -rf "$work"
echo "median over $runs runs: first search $(median "${cold_first[@]}") ms from the first key" \
  "($(median "${cold_last[@]}") ms from the last); next search $(median "${warm_first[@]}") ms" \
  "($(median "${warm_last[@]}") ms)"
