#!/usr/bin/env bash
# The real program started on saved placements that would hide the window or
# make it unusable: each opens on the screen at a size that fits it, with no
# complaint from the toolkit, and its close saves a placement on the screen.
#   window_placement.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
state="$XDG_CONFIG_HOME/velnoPDF/window_state.json"
mkdir -p "$(dirname "$state")"
"$E2E_BUILD/tests/make_sample_pdf" "$E2E_WORK/sample.pdf" || fail "cannot write the sample document"

# The saved placement, then where the window must open: "x y width height",
# a "-" where the toolkit chooses (there is no window manager: it puts a
# window it places at the screen's corner).
cases=(
  '{"x":1e308,"y":1e308,"width":1e308,"height":1e308}|0 0 1280 900'
  '{"x":0,"y":0,"width":4294967296,"height":99999999}|0 0 1280 900'
  '{"x":-5000,"y":-5000,"width":800,"height":600}|0 0 800 600'
  '{"x":24464,"y":24464,"width":800,"height":600}|0 0 800 600'
  '{"x":-32000,"y":-32000,"width":160,"height":28}|0 0 800 600'
  '{"x":300,"y":200,"width":700,"height":500}|300 200 700 500'
)
for entry in "${cases[@]}"; do
  saved=${entry%%|*} want=${entry#*|}
  printf '%s' "$saved" >"$state"
  e2e_start "$E2E_WORK/sample.pdf"
  e2e_wait_message '\{"kind":"page-changed"'
  e2e_window '^velnoPDF — sample\.pdf$'
  [ "$X $Y $WIDTH $HEIGHT" = "$want" ] || fail "$saved: the window opened at $X $Y $WIDTH $HEIGHT, not $want"
  e2e_page_drawn "$E2E_WORK/sample.pdf" 1
  ! grep -aE 'Gdk-WARNING|Gtk-(CRITICAL|WARNING)' "$E2E_WORK/stderr.log" ||
    fail "$saved: the toolkit complained"
  e2e_close
  [ "$E2E_STATUS" = 0 ] || fail "$saved: exit status $E2E_STATUS"
  # What the close saved opens the window where it was.
  read -r x y width height < <(sed -n 's/^  "\(x\|y\|width\|height\)": \([-0-9.e+]*\),\?$/\2/p' "$state" | tr '\n' ' ')
  [ "$(printf '%.0f %.0f %.0f %.0f' "$x" "$y" "$width" "$height")" = "$want" ] ||
    fail "$saved: the close saved $(cat "$state")"
  echo "ok: $saved opens at $want"
done
echo "ok: every saved placement opened on the screen at a size that fits it"
