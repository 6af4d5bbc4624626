#!/usr/bin/env bash
# The real program under a virtual X display with the private CUPS server: a
# 120-page document printed in black and white from the print window (its
# stored profile chooses the queue velno-test-e2e-close), and the main window
# closed as soon as the job is at the queue, still without its document. The
# program goes on until the whole job is at the queue, then ends with status
# 0; the job completes and the queue's output holds all 120 pages. The
# program runs as a desktop of LOCALE would run it.
#   print_close.sh <build folder> <work folder> LOCALE
# Needs CUPS_SERVER, CUPS_SERVERROOT and VELNO_CUPS_OUT (the queues' output
# folder) from the ctest fixture velno_cups and the locales of the fixture
# velno_locales; without the server it skips (77).
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_need_cups
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
e2e_locale "$3"
case "$LANG" in
  ja_*) title='印刷プレビュー' ;;
  *) title='Print Preview' ;;
esac
queue=velno-test-e2e-close
pages=120
out="$VELNO_CUPS_OUT/$queue.pdf"
: >"$out"
mkdir -p "$XDG_CONFIG_HOME/velnoPDF"
printf '{\n  "bw": {\n    "printer_name": "%s",\n    "devmode_b64": "AAAA"\n  },\n  "color": null\n}' "$queue" \
  >"$XDG_CONFIG_HOME/velnoPDF/print_profiles.json"
jobs_of() { lpstat -W "$1" -o "$queue" 2>/dev/null | awk '{print $1}'; }
before=$(jobs_of all | wc -l)

e2e_open_sample "$pages"
e2e_page_drawn "$PDF" 1
main_win=$WIN
print_window_shown() { xdotool search --name "^velnoPDF — $title\$" >/dev/null 2>&1; }
print_window_gone() { ! print_window_shown; }
# File → Print (B/W) in the view's context menu.
e2e_context_menu print_window_shown Down Right Down Return ||
  fail "File → Print (B/W) in the context menu opened no print window"
e2e_window "^velnoPDF — $title\$"
e2e_wait_message '\{"kind":"printers-request","payload":\{"mode":"bw"\}\}'
# The printer list filled (the chosen name's dark text), then OK ("Print...",
# under the settings column), clicked again only while the print window is
# still there without having sent the job.
"$E2E_BUILD/tests/wait_for_colour" $((X + 24)) $((Y + 30)) 150 16 0-110,0-110,0-110 30 60000 >/dev/null ||
  fail "the printer list was not filled"
printed() { grep -qE '^\[webview\] \{"kind":"print",' "$E2E_WORK/stderr.log"; }
deadline=$((SECONDS + 60))
while ! printed && print_window_shown && [ "$SECONDS" -lt "$deadline" ]; do
  xdotool mousemove $((X + 262)) $((Y + 578)) click 1
  e2e_until 10 printed
done
# (The echo writes the payload's keys in alphabetical order.)
e2e_wait_message "\\{\"kind\":\"print\",\"payload\":\\{.*\"mode\":\"bw\".*\"printer\":\"$queue\"" 10
e2e_until 30 print_window_gone || fail "the print window stayed open after OK"

# The job at the queue, its document still on the way: the close now.
job_waits() { [ "$(jobs_of all | wc -l)" -gt "$before" ] && [ -n "$(jobs_of not-completed)" ]; }
e2e_until 120 job_waits || fail "no job of the print came to the queue: $(lpstat -W all -o "$queue" 2>&1)"
job=$(jobs_of not-completed | tail -1)
WIN=$main_win
"$E2E_BUILD/tests/close_window" "$WIN" || fail "could not send the close request"
# The program ends once the whole job is at the queue.
ended() { ! kill -0 "$E2E_PID" 2>/dev/null; }
e2e_until 300 ended || fail "the program did not end after the print had gone: $(lpstat -W all -o "$queue" 2>&1)"
wait "$E2E_PID"
status=$?
E2E_PID=""
[ "$status" = 0 ] || fail "exit status $status after the close"
completed() { jobs_of completed | grep -qx "$job"; }
e2e_until 120 completed || fail "the job $job did not complete: $(lpstat -W all -o "$queue" 2>&1)"
pdfinfo "$out" | grep -qE "^Pages: +$pages\$" || fail "the queue's output is not $pages pages: $(pdfinfo "$out" 2>&1)"
e2e_no_gtk_messages
echo "ok ($LANG): closed while the print was on its way, the program ended once the job $job was at the queue with all $pages pages"
