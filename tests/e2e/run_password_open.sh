#!/usr/bin/env bash
# The real program under a virtual X display opens a document protected with
# qpdf: wrong passwords typed into the page's prompt are asked for again, the
# right one shows the page.
#   run_password_open.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"

PLAIN="$E2E_WORK/sample.pdf" PDF="$E2E_WORK/locked.pdf"
"$E2E_BUILD/tests/make_sample_pdf" "$PLAIN" 1 || fail "cannot write the sample document"
qpdf --encrypt 'right pw' 'owner pw' 256 -- "$PLAIN" "$PDF" || fail "qpdf could not protect the sample"
e2e_start "$PDF"
e2e_wait_message '\{"kind":"debug-ready"'
e2e_window '^velnoPDF — locked\.pdf$'

sent() { grep -c '^\[webview\] {"kind":"pdf-password","payload":{"password":"<hidden>"}}' "$E2E_WORK/stderr.log"; }

# The prompt is up: a modal box in the middle of the view, which dims the
# page behind it.
prompt_up() {
  local shot="$E2E_WORK/prompt.png" corner middle
  import -window root "$shot" 2>/dev/null || return 1
  corner=$(convert "$shot" -format "%[fx:int(255*p{$((X + 10)),$((Y + HEIGHT - 10))}.intensity)]" info:)
  middle=$(convert "$shot" -format "%[fx:int(255*p{$((X + WIDTH / 2)),$((Y + HEIGHT / 2))}.intensity)]" info:)
  [ "$corner" -lt 215 ] && [ "$middle" -ge 250 ]
}

# Types into the prompt: a click on the dimmed page focuses the modal box, Tab
# its field, Ctrl+A selects what an earlier try left there; Return sends the
# password, which the echo shows hidden. A busy machine may lose the first
# keys, so while the prompt stays up without a password sent, try again.
type_password() {
  local before i try
  before=$(sent)
  for try in $(seq 1 5); do
    for i in $(seq 1 150); do prompt_up && break; sleep 0.1; done
    prompt_up || return 1
    xdotool windowfocus "$WIN" 2>/dev/null
    xdotool mousemove $((X + 10)) $((Y + HEIGHT - 10)) click 1
    sleep 0.2
    xdotool key Tab
    xdotool key ctrl+a
    xdotool type --delay 30 "$1"
    xdotool key Return
    for i in $(seq 1 50); do
      if [ "$(sent)" -gt "$before" ]; then sleep 0.5; return 0; fi
      sleep 0.1
    done
  done
  return 1
}

type_password 'wrong pw' || fail "the page's password prompt took no password (see $E2E_WORK/prompt.png)"
type_password 'also wrong' || fail "a wrong password was not asked for again (see $E2E_WORK/prompt.png)"
e2e_page_matches "$PLAIN" 1 >/dev/null && fail "the page was shown after a wrong password"
type_password 'right pw' || fail "the prompt did not come back for the third try (see $E2E_WORK/prompt.png)"
e2e_page_drawn "$PLAIN" 1
grep -q 'right pw\|wrong pw' "$E2E_WORK/stderr.log" && fail "a typed password reached standard error"

e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"
echo "ok: two wrong passwords asked for again, the right one showed the page, window closed with status 0"
