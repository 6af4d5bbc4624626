#!/usr/bin/env bash
# Text selection and in-page search in the real program on a real PDF, the
# libtasn1 manual (a Debian package the set-up installs): searching a word of
# its first page highlights it over the page image, the hit line reads a
# non-zero count and PDF.js runs in a worker thread of the web process; then
# text-select mode lays the text layer, and a drag over the word selects it.
# Then the same manual with its first page turned: a drag along a name,
# begun before it and ended past it, selects that name alone.
#   run_text_layer.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export LANGUAGE=en
wait_for_colour=$E2E_BUILD/tests/wait_for_colour
# Colour boxes over the white page: the search highlight and selected text.
highlight=235-255,200-240,70-135
selection=170-210,170-210,235-255

manual=/usr/share/doc/libtasn1-doc/libtasn1.pdf
[ -f "$manual" ] || fail "$manual is missing (Debian's libtasn1-doc)"
e2e_open_copy "$manual"
e2e_page_drawn "$PDF" 1
e2e_toolbar_buttons
search=${E2E_BUTTONS[-1]} text_select=${E2E_BUTTONS[-2]}
toolbar_y=${search#*,}
view=("$X" "$((toolbar_y + 30))" "$WIDTH" "$((Y + HEIGHT - toolbar_y - 30))")

# Search: the word's highlight over the page, and the count in the hit line.
xdotool windowfocus "$WIN"
e2e_click "$search"
xdotool type --delay 20 libtasn1
hit=$("$wait_for_colour" "${view[@]}" "$highlight" 30 15000) || fail "no highlighted match"
read -r hit_x hit_y _ <<<"$hit"
import -window root -crop "360x110+$((X + WIDTH - 360))+$((toolbar_y - 15))" +repage \
  -colorspace gray -resize 300% "$E2E_WORK/panel.png" 2>/dev/null
panel_text=$(OMP_THREAD_LIMIT=1 timeout 30 tesseract "$E2E_WORK/panel.png" - 2>/dev/null)
[[ "$panel_text" =~ (^|[^0-9])[1-9][0-9]*\ matches ]] ||
  fail "the hit line shows no count: '$panel_text' (see $E2E_WORK/panel.png)"
web_process=$(pgrep -P "$E2E_PID" WebKitWebProces | head -1)
[ -n "$web_process" ] || fail "no web process"
grep -qx 'WebCore: Worker' /proc/"$web_process"/task/*/comm || fail "PDF.js runs without its worker"

# Text-select mode: a drag along the word selects it once the layer is laid.
xdotool key Escape
e2e_click "$text_select"
selected=0
for _ in $(seq 1 20); do
  xdotool mousemove "$((hit_x + 1))" "$((hit_y + 6))" mousedown 1 mousemove "$((hit_x + 20))" "$((hit_y + 6))" \
    mousemove "$((hit_x + 45))" "$((hit_y + 6))" mouseup 1
  if "$wait_for_colour" "$((hit_x - 5))" "$((hit_y - 5))" 80 30 "$selection" 30 500 >/dev/null; then
    selected=1
    break
  fi
done
[ "$selected" = 1 ] || fail "dragging over the word selected nothing"

grep -q '^\[webview\] {"kind":"console.error"' "$E2E_WORK/stderr.log" && fail "the page reported an error"
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"

# The manual with its first page turned a quarter (/Rotate 90 in the file):
# an author's name runs down the screen. A drag along it, from a little
# before it to well past its end, over parts of the page without text,
# selects the name, drawn selected over it, and nothing else.
mkdir -p "$E2E_WORK/turned" || fail "cannot make $E2E_WORK/turned"
qpdf --rotate=+90:1 "$manual" "$E2E_WORK/turned/turned.pdf" || fail "qpdf could not turn the first page"
e2e_open_copy "$E2E_WORK/turned/turned.pdf"
e2e_toolbar_buttons
search=${E2E_BUTTONS[-1]} text_select=${E2E_BUTTONS[-2]}
e2e_focus "$WIN"
e2e_click "$search"
xdotool type --delay 20 'Simon Josefsson'
"$wait_for_colour" "${view[@]}" "$highlight" 30 15000 >/dev/null || fail "no highlighted name on the turned page"
read -r _ _ left top right bottom _ <<<"$("$wait_for_colour" "${view[@]}" "$highlight" 30 1000)"
[ $((bottom - top)) -gt $((3 * (right - left))) ] ||
  fail "the name's highlight ${left},${top} to ${right},${bottom} does not run down the screen"
xdotool key Escape
e2e_click "$text_select"
middle=$(((left + right) / 2))
selected=0
for _ in $(seq 1 20); do
  xdotool mousemove "$middle" "$((top - 6))" mousedown 1 mousemove "$middle" "$(((top + bottom) / 2))" \
    mousemove "$middle" "$((bottom + 25))" mouseup 1
  if "$wait_for_colour" "$left" "$top" "$((right - left))" "$((bottom - top))" "$selection" $(((right - left) * (bottom - top) / 3)) 500 \
    >/dev/null; then
    selected=1
    break
  fi
done
import -window root "$E2E_WORK/turned.png" 2>/dev/null
[ "$selected" = 1 ] || fail "dragging along the name on the turned page did not select it (see $E2E_WORK/turned.png)"
# Around the name's box (2 px off it), nothing shows the selection's colour.
read -r vx vy vw vh <<<"${view[*]}"
unselected() { "$wait_for_colour" "$1" "$2" "$3" "$4" "$selection" 10 1000 gone >/dev/null; }
unselected "$vx" "$vy" "$((left - 2 - vx))" "$vh" && unselected "$((right + 2))" "$vy" "$((vx + vw - right - 2))" "$vh" &&
  unselected "$left" "$vy" "$((right - left))" "$((top - 2 - vy))" &&
  unselected "$left" "$((bottom + 2))" "$((right - left))" "$((vy + vh - bottom - 2))" ||
  fail "the drag along the name selected other text too (see $E2E_WORK/turned.png)"

grep -q '^\[webview\] {"kind":"console.error"' "$E2E_WORK/stderr.log" && fail "the page reported an error"
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"
echo "ok: match highlighted and counted, PDF.js worker running, word selected in text-select mode," \
  "a name selected by a drag past its ends on a turned page"
