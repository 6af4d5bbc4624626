#!/usr/bin/env bash
# The real program under a virtual X display with the private CUPS server:
# File → Print (B/W) or Print (Color) in the view's context menu opens the
# print window, which closes on its close button at once; the other item opens
# it again, and it lists the server's queues with its default chosen, while
# the main window is disabled; OK prints in that item's mode on that queue, the
# window closes and the job's PDF comes out of the queue with the document's
# page on A4. GTK says nothing on standard error. The program runs as a desktop
# of the locale LOCALE would run it (ja_JP.UTF-8 gives the Japanese interface
# and the input method GTK picks for Japanese).
#   print_window.sh <build folder> <work folder> LOCALE bw|color
# (the mode printed in; the other one's window is the one closed at once).
# Needs CUPS_SERVER, CUPS_SERVERROOT and VELNO_CUPS_OUT (the queues' output
# folder) from the ctest fixture velno_cups and the locales of the fixture
# velno_locales; without the server it skips (77).
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_need_cups
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
e2e_locale "$3"
mode=$4
case "$mode" in
  color) other=bw item=(Down Down) other_item=(Down) ;;
  bw) other=color item=(Down) other_item=(Down Down) ;;
  *) fail "the mode is bw or color, not '$mode'" ;;
esac
case "$LANG" in
  ja_*) title='印刷プレビュー' ;;
  *) title='Print Preview' ;;
esac
out="$VELNO_CUPS_OUT/velno-color.pdf"
: >"$out"

e2e_open_sample
# Commands work on the document once it was read: its first page is shown.
e2e_page_drawn "$PDF" 1
main_win=$WIN
print_window_shown() { xdotool search --name "^velnoPDF — $title\$" >/dev/null 2>&1; }
print_window_gone() { ! print_window_shown; }
# Through the context menu: File, then its second (B/W) or third (Color) item.
open_print_window() {
  e2e_context_menu print_window_shown Down Right "$@" Return ||
    fail "File → Print in the context menu opened no print window"
  e2e_window "^velnoPDF — $title\$"
}
open_print_window "${other_item[@]}"
# Its close button closes it whatever its page shows, here while it starts;
# then the main window takes commands again.
"$E2E_BUILD/tests/close_window" "$WIN" || fail "could not send the close request"
e2e_until 20 print_window_gone || fail "the print window ignored its close request"
WIN=$main_win
open_print_window "${item[@]}"
e2e_wait_message "\\{\"kind\":\"printers-request\",\"payload\":\\{\"mode\":\"$mode\"\\}\\}"

# The main window is disabled: its close request is ignored (checked once the
# print window has answered a later click: the program handles its events in
# order).
"$E2E_BUILD/tests/close_window" "$main_win" || fail "could not send the close request"

# The printer list (the settings column's first control), once the server's
# queues have filled it (the chosen name's dark text), opened: the queues.
wait_for_colour=$E2E_BUILD/tests/wait_for_colour
"$wait_for_colour" $((X + 24)) $((Y + 30)) 150 16 0-110,0-110,0-110 30 60000 >/dev/null || {
  import -window root "$E2E_WORK/list.png" 2>/dev/null
  fail "the printer list was not filled (see $E2E_WORK/list.png)"
}
# The open list: the chosen queue's row in the selection's blue, within MS
# milliseconds (list_open MS [gone]).
list_open() { "$wait_for_colour" $((X + 22)) $((Y + 52)) 186 180 35-75,110-155,200-250 1000 "$@" >/dev/null; }
listed=""
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  list_open 50 || { xdotool mousemove $((X + 115)) $((Y + 38)) click 1; list_open 10000 || continue; }
  import -window root "$E2E_WORK/list.png" 2>/dev/null
  convert "$E2E_WORK/list.png" -crop 190x125+$((X + 20))+$((Y + 50)) +repage -resize 300% "$E2E_WORK/list-crop.png"
  listed=$(OMP_THREAD_LIMIT=1 tesseract "$E2E_WORK/list-crop.png" - --psm 6 2>/dev/null | tr '\n' ' ')
  [[ $listed == *Zeta*alpha*velno-mono*velno-raw* ]] && break
done
[[ $listed == *Zeta*alpha*velno-mono*velno-raw* ]] ||
  fail "the printer list does not show the server's queues: '$listed' (see $E2E_WORK/list.png)"
kill -0 "$E2E_PID" 2>/dev/null || fail "the main window closed while the print window was open"
# Choosing the chosen printer again closes the list and changes nothing.
xdotool mousemove $((X + 60)) $((Y + 109)) click 1
list_open 10000 gone || fail "the printer list stayed open after its chosen row was clicked"

# OK ("Print...", under the settings column); clicked again only while the
# print window is still there without having sent the job.
printed() { grep -qE '^\[webview\] \{"kind":"print",' "$E2E_WORK/stderr.log"; }
deadline=$((SECONDS + 60))
while ! printed && print_window_shown && [ "$SECONDS" -lt "$deadline" ]; do
  xdotool mousemove $((X + 262)) $((Y + 578)) click 1
  e2e_until 10 printed
done
# (The echo writes the payload's keys in alphabetical order.)
e2e_wait_message "\\{\"kind\":\"print\",\"payload\":\\{.*\"devmodeB64\":\"<base64 [0-9]+ chars>\".*\"fromPrintWindow\":true,\"mode\":\"$mode\".*\"printer\":\"velno-color\"" 10

e2e_until 30 print_window_gone || fail "the print window stayed open after OK"
job_written() { [ -s "$out" ] && pdfinfo "$out" >/dev/null 2>&1; }
e2e_until 60 job_written
[ -s "$out" ] || fail "no output from the queue velno-color"
pdfinfo "$out" | grep -qE '^Pages: +1$' || fail "the output is not one page: $(pdfinfo "$out" 2>&1)"
pdfinfo "$out" | grep -qE '^Page size: +595\.2[0-9]* x 841\.8[0-9]* pts' || fail "the output is not A4: $(pdfinfo "$out")"
pdftoppm -r 36 -singlefile -png "$out" "$E2E_WORK/printed" && mean=$(convert "$E2E_WORK/printed.png" -format '%[fx:mean]' info:)
awk -v m="${mean:-1}" 'BEGIN { exit !(m < 0.97) }' || fail "the printed page is blank (mean $mean, see $E2E_WORK/printed.png)"
grep -q "\"$other\": null" "$XDG_CONFIG_HOME/velnoPDF/print_profiles.json" ||
  fail "the profile was not stored: $(cat "$XDG_CONFIG_HOME/velnoPDF/print_profiles.json" 2>&1)"

# The main window takes its close again.
WIN=$main_win
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the main window"
e2e_no_gtk_messages
echo "ok ($LANG, $mode): the print window listed the queues, printed one A4 page on velno-color and closed"
