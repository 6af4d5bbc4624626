#!/usr/bin/env bash
# The real program under a virtual X display recognises a scanned page from
# its menu: Edit → OCR Entire PDF, Start, the job reports done, the document is
# marked unsaved, and after File → Save the file holds the recognised words as
# text (read by pdftotext) while it looks as before.
#   ocr_menu.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export GTK_USE_PORTAL=0 LANGUAGE=en LANG=C.UTF-8

PDF="$E2E_WORK/scan.pdf"
"$E2E_BUILD/tests/make_scanned_pdf" "$PDF" || fail "cannot write the scanned document"
[ -z "$(pdftotext "$PDF" - | tr -d '[:space:]')" ] || fail "the scanned document already has text"
e2e_start "$PDF"
e2e_wait_message '\{"kind":"page-changed"'
e2e_window '^velnoPDF — scan\.pdf$'
e2e_page_drawn "$PDF" 1

# Edit → the last item, OCR Entire PDF; the page's dialog shows its Start button.
start_shown() { e2e_find_text Start; }
e2e_menu start_shown Right Up Return || fail "Edit → OCR Entire PDF showed no dialog with a Start button"
e2e_click "$E2E_AT"
e2e_wait_message '\{"kind":"ocr-start","payload":\{"lang":"en"' 10

# Done: the title carries the unsaved marker.
unsaved() { xdotool getwindowname "$WIN" 2>/dev/null | grep -q '^velnoPDF — (Unsaved) scan\.pdf$'; }
until=$((SECONDS + 90))
until unsaved; do
  [ "$SECONDS" -lt "$until" ] || fail "recognition did not finish with the document unsaved (title: $(xdotool getwindowname "$WIN"))"
  kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended during recognition"
  sleep 0.2
done
close_shown() { e2e_find_text Close; }
for _ in $(seq 1 20); do close_shown && break; sleep 0.3; done
[ -n "$E2E_AT" ] || fail "the recognition dialog shows no result with a Close button"
e2e_click "$E2E_AT"

# File → Save (the fourth item) writes the document over its file.
before=$(stat -c %Y "$PDF")
saved() { ! xdotool getwindowname "$WIN" 2>/dev/null | grep -q 'Unsaved'; }
e2e_menu saved Down Down Down Down Return || fail "File → Save did not clear the unsaved marker"
text=$(pdftotext "$PDF" - | tr '\n' ' ')
for word in Invoice Number Amount Address Customer Name; do
  grep -qw "$word" <<<"$text" || fail "the saved file lacks the word $word (text: $text)"
done
pdffonts "$PDF" | grep -q 'IPAPGothic.* yes ' || fail "the text layer's font is not embedded: $(pdffonts "$PDF")"
e2e_page_drawn "$PDF" 1
echo "ok: recognised from the menu, marked unsaved, saved with the words as invisible text"
