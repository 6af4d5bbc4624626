#!/usr/bin/env bash
# Text selection and in-page search in the real program on a real PDF, the
# libtasn1 manual (a Debian package the set-up installs): searching a word of
# its first page highlights it over the page image, the hit line reads a
# non-zero count and PDF.js runs in a worker thread of the web process; then
# text-select mode lays the text layer, and a drag over the word selects it.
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
echo "ok: match highlighted and counted, PDF.js worker running, word selected in text-select mode"
