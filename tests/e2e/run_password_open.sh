#!/usr/bin/env bash
# The real program under a virtual X display opens a document protected with
# qpdf: the prompt takes keys at once, wrong passwords typed into it are asked
# for again, the right one shows the page.
#   run_password_open.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"

PLAIN="$E2E_WORK/sample.pdf" PDF="$E2E_WORK/locked.pdf"
"$E2E_BUILD/tests/make_sample_pdf" "$PLAIN" 1 || fail "cannot write the sample document"
qpdf --encrypt 'right pw' 'owner pw' 256 -- "$PLAIN" "$PDF" || fail "qpdf could not protect the sample"

start_locked() {
  e2e_start "$PDF"
  e2e_wait_message '\{"kind":"debug-ready"'
  e2e_window '^velnoPDF — locked\.pdf$'
  e2e_until 15 e2e_prompt_up || fail "no password prompt (see $E2E_WORK/prompt.png)"
}
no_password_logged() { ! grep -q 'right pw\|wrong pw' "$E2E_WORK/stderr.log"; }

# The prompt for the file named at start has the keyboard: once the window
# has the focus, as a window manager gives a new window, keys typed without a
# click into the page reach its field, every one of them: the password typed
# opens the document.
start_locked
e2e_focus "$WIN"
xdotool type --delay 30 'right pw'
xdotool key Return
e2e_until 10 eval '[ "$(e2e_passwords_sent)" -ge 1 ]' ||
  fail "keys typed into the window did not reach the prompt's field (see $E2E_WORK/prompt.png)"
e2e_page_drawn "$PLAIN" 1
no_password_logged || fail "a typed password reached standard error"
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"

# Wrong passwords are asked for again; the right one then shows the page.
start_locked
e2e_type_password 'wrong pw' || fail "a password typed into the prompt was not sent (see $E2E_WORK/prompt.png)"
e2e_type_password 'also wrong' || fail "a wrong password was not asked for again (see $E2E_WORK/prompt.png)"
e2e_page_matches "$PLAIN" 1 >/dev/null && fail "the page was shown after a wrong password"
e2e_type_password 'right pw' || fail "the prompt did not come back for the third try (see $E2E_WORK/prompt.png)"
e2e_page_drawn "$PLAIN" 1
no_password_logged || fail "a typed password reached standard error"

e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"
echo "ok: the prompt took the password typed without a click, wrong passwords were asked for again, the right one showed the page, window closed with status 0"
