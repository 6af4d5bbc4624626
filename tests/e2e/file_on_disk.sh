#!/usr/bin/env bash
# The real program under a virtual X display, its open file changed on disk
# while it is shown: on page 3 of 10, a 5-page file written over it is opened
# anew at the next page turn (the page says so) and the pages turned then
# are the new file's, up to its last page; deleted, the file is told as moved
# or deleted in a message box, and the page stays on screen.
#   file_on_disk.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export LANGUAGE=en LANG=C.UTF-8

reports() { grep -c "^\[webview\] {\"kind\":\"page-changed\",\"payload\":{\"currentPage\":$1}}" "$E2E_WORK/stderr.log"; }
# One notch of the wheel over the view, beside the page, once the page shows it as told.
notch() {
  xdotool mousemove $((X + 40)) $((Y + HEIGHT / 2)) click "$1"
  sleep 0.3
}

e2e_open_sample 10
e2e_page_drawn "$PDF" 1
notch 5
e2e_wait_message '\{"kind":"page-changed","payload":\{"currentPage":2\}\}' 10
notch 5
e2e_wait_message '\{"kind":"page-changed","payload":\{"currentPage":3\}\}' 10
e2e_page_drawn "$PDF" 3

NEW="$E2E_WORK/new.pdf"
"$E2E_BUILD/tests/make_sample_pdf" "$NEW" 5 || fail "cannot write the second document"
cat "$NEW" >"$PDF"
notch 5
e2e_until 20 e2e_find_text reloaded. || fail "the page did not say that the file was reloaded (see $E2E_WORK/text.png)"
xdotool key Escape
sleep 0.3
e2e_page_drawn "$NEW" 4
for _ in 1 2 3; do notch 5; done
e2e_until 20 test "$(reports 5)" -ge 1 || fail "no report of page 5 of the new file"
e2e_page_drawn "$NEW" 5
[ "$(reports 6)" = 0 ] || fail "a page past the new file's last was reported"

rm -f "$PDF"
notch 4
e2e_until 20 e2e_other_window || fail "no message box for the file deleted"
e2e_until 20 e2e_find_text deleted. || fail "the message box did not say that the file was deleted (see $E2E_WORK/text.png)"
box=$E2E_OTHER
eval "$(xdotool getwindowgeometry --shell "$box")"
e2e_until 10 e2e_find_text OK || fail "the message box shows no OK button (see $E2E_WORK/text.png)"
e2e_click "$E2E_AT"
e2e_window '^velnoPDF — sample\.pdf$'
e2e_until 10 bash -c "! xdotool search --onlyvisible --pid $E2E_PID 2>/dev/null | grep -qx $box" ||
  fail "the message box did not close"
e2e_page_drawn "$NEW" 5
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"
echo "ok: a file written over the open one was reopened on the page shown, a deleted one told as such"
