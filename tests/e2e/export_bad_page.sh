#!/usr/bin/env bash
# The real program under a virtual X display exports a document whose second
# page draws a form that draws itself (PDFium grows on it until memory runs
# out): File → Export as PNG writes the first page, then the job ends with the
# page helper's text (too much memory, or too long on a busy machine) while
# the program goes on. The window still answers:
# Edit → Delete Pages → Delete Pages After Current takes the bad page out,
# and the close request then asks the discard question, whose OK ends the
# program.
#   export_bad_page.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export GTK_USE_PORTAL=0 LANGUAGE=en LANG=C.UTF-8

"$E2E_BUILD/tests/make_sample_pdf" "$E2E_WORK/one.pdf" 1 || fail "cannot write the sample document"
PDF="$E2E_WORK/doc.pdf"
qpdf --empty --pages "$E2E_WORK/one.pdf" "$(dirname "$0")/../protocol/fixtures/self_drawing_form.pdf" -- "$PDF" ||
  fail "cannot join the sample and the self-drawing page"
e2e_start "$PDF"
e2e_wait_message '\{"kind":"page-changed"'
e2e_window '^velnoPDF — doc\.pdf$'
e2e_page_drawn "$PDF" 1
target="$E2E_WORK/exports"
mkdir -p "$target"

# File → Export as PNG, its folder button, a folder typed into the chooser and
# OK; both pages asked for.
e2e_export_png "$target"
e2e_seen '\{"kind":"export-images".*"folderName":"doc".*"from":1,"to":2' ||
  fail "the export did not ask for both pages into the folder doc"

# The first page is written; the second ends the job with the helper's text:
# too much memory, or, on a busy machine where the page grows slowly, too long.
stopped_shown() { e2e_find_text memory || e2e_find_text long; }
until=$((SECONDS + 120))
until stopped_shown; do
  [ "$SECONDS" -lt "$until" ] || fail "no message that the page was stopped within 120 s (see $E2E_WORK/text.png)"
  kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended during the export"
  sleep 0.5
done
[ "$(ls "$target/doc")" = page_0001.png ] || fail "the export wrote $(ls "$target/doc" | tr '\n' ' ')"
e2e_find_text OK || fail "the message has no OK button"
e2e_click "$E2E_AT"

# The window answers: the bad page is deleted, the document left unsaved.
unsaved() { xdotool getwindowname "$WIN" 2>/dev/null | grep -q '^velnoPDF — (Unsaved) doc\.pdf$'; }
e2e_menu unsaved Right Down Down Down Down Right Down Down Return ||
  fail "Edit → Delete Pages → Delete Pages After Current left the document as it was"

e2e_no_gtk_messages

# The close request asks first; OK ends the program.
"$E2E_BUILD/tests/close_window" "$WIN" || fail "could not send the close request"
question=""
for _ in $(seq 1 100); do e2e_other_window && question=$E2E_OTHER && break; sleep 0.1; done
[ -n "$question" ] || fail "closing with unsaved changes asked nothing"
eval "$(xdotool getwindowgeometry --shell "$question")"
ok_shown() { e2e_find_text OK; }
for _ in $(seq 1 30); do ok_shown && break; sleep 0.2; done
[ -n "$E2E_AT" ] || fail "the question shows no OK button (see $E2E_WORK/text.png)"
e2e_click "$E2E_AT"
for _ in $(seq 1 100); do kill -0 "$E2E_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$E2E_PID" 2>/dev/null && fail "the program did not end after OK"
wait "$E2E_PID"
status=$?
E2E_PID=""
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "ok: the bad page ended the export with the helper's text; deleted, then closed after the question"
