#!/usr/bin/env bash
# The real program under a virtual X display: with a document open, a click on
# the toolbar's rotate-right button posts "rotate" for the current page at once
# (read from the page message echo).
#   rotate_button.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
e2e_open_sample

# Finds the rotate button on the screen: the colour-print button is the one
# brightly coloured box near the top-left; along a row just under the top edge
# of the toolbar's boxes every box shows its left and right border, and the
# rotate button is the fourth box after it (previous, page box, next, rotate).
# Prints "x y" of its centre in screen coordinates.
find_rotate_button() {
  local shot=$E2E_WORK/screen.png box bw bh bx by row
  import -window root "$shot" 2>/dev/null || return 1
  box=$(convert "$shot" -crop "200x140+$X+$Y" +repage -colorspace HSL -channel G -separate +channel \
    -threshold 50% -format '%@' info: 2>/dev/null) || return 1
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=$((X + BASH_REMATCH[3])) by=$((Y + BASH_REMATCH[4]))
  [ "$bw" -ge 20 ] && [ "$bh" -ge 20 ] || return 1
  row=$((by + 3))
  convert "$shot" -crop "$((WIDTH - (bx - X) - bw))x1+$((bx + bw + 1))+$row" +repage -colorspace gray -depth 8 txt:- |
    awk -F'[,:() ]+' -v x0=$((bx + bw + 1)) -v y=$((by + bh / 2)) '
      NR > 1 { dark = ($3 + 0) < 235; if (dark && !inrun) { runs++; start[runs] = $1 } inrun = dark }
      END { if (runs < 8) exit 1; printf "%d %d\n", x0 + (start[7] + start[8]) / 2, y }'
}

pos=""
for _ in $(seq 1 50); do
  pos=$(find_rotate_button) && break
  sleep 0.1
done
[ -n "$pos" ] || fail "the toolbar's rotate button was not found on the screen (see $E2E_WORK/screen.png)"
read -r bx by <<<"$pos"
xdotool mousemove "$bx" "$by" click 1

expected='^\[webview\] {"kind":"rotate","payload":{"scope":"current","currentPage":1,"direction":"right","degrees":90}}$'
for _ in $(seq 1 50); do
  grep -q "$expected" "$E2E_WORK/stderr.log" && break
  sleep 0.1
done
grep -q "$expected" "$E2E_WORK/stderr.log" || fail "no rotate message after the click at $bx,$by (see $E2E_WORK/screen.png)"
echo "ok: the toolbar's rotate button posted rotate for page 1"
