#!/usr/bin/env bash
# The real program under a virtual X display with the private CUPS server:
# the print window's close button is answered while its printer list is open
# (the list goes with the window) and while the printer's properties dialog
# is open (the dialog closes with it, then the window); each time the main
# window takes commands again, and at the end its close ends the program with
# status 0. GTK says nothing on standard error.
#   print_window_close.sh <build folder> <work folder>
# Needs CUPS_SERVER and CUPS_SERVERROOT from the ctest fixture velno_cups;
# without the server it skips (77).
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_need_cups
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
e2e_locale en_US.UTF-8
close_window=$E2E_BUILD/tests/close_window
wait_for_colour=$E2E_BUILD/tests/wait_for_colour

e2e_open_sample
e2e_page_drawn "$PDF" 1
main_win=$WIN main_x=$X main_y=$Y main_width=$WIDTH main_height=$HEIGHT
title='^velnoPDF — Print Preview$'
print_window_shown() { xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; }
print_window_gone() { ! print_window_shown; }
count() { grep -caE "^\[webview\] \{\"kind\":\"$1\"" "$E2E_WORK/stderr.log"; }
alive() { kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended ($1)"; }
# The program's dialogs (the printer's properties) besides its windows.
dialog_shown() {
  local id
  for id in $(WIN=$main_win e2e_visible_windows); do [ "$(e2e_window_type "$id")" = DIALOG ] && return 0; done
  return 1
}
no_dialog() { ! dialog_shown; }

# File → Print (Color) in the view's context menu; waits until the printer
# list was filled (the chosen name's dark text).
open_print_window() {
  WIN=$main_win X=$main_x Y=$main_y WIDTH=$main_width HEIGHT=$main_height
  e2e_context_menu print_window_shown Down Right Down Down Return ||
    fail "File → Print in the context menu opened no print window ($1)"
  e2e_window "$title"
  "$wait_for_colour" $((X + 24)) $((Y + 30)) 150 16 0-110,0-110,0-110 30 60000 >/dev/null || {
    import -window root "$E2E_WORK/list.png" 2>/dev/null
    fail "the printer list was not filled ($1, see $E2E_WORK/list.png)"
  }
}
# The print window's close button, then: the window goes, the main window
# takes its commands again (the context menu opens the print window anew).
close_and_check() {
  "$close_window" "$WIN" || fail "could not send the print window's close request ($1)"
  e2e_until 20 print_window_gone || fail "the print window's close went unanswered $1"
  alive "$1"
}

# The open list: the chosen queue's row in the selection's blue.
list_open() { "$wait_for_colour" $((X + 22)) $((Y + 52)) 186 180 35-75,110-155,200-250 1000 "$@" >/dev/null; }
for try in 1 2 3; do
  open_print_window "list, try $try"
  deadline=$((SECONDS + 30))
  until list_open 50; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the printer list did not open (try $try)"
    xdotool mousemove $((X + 115)) $((Y + 38)) click 1
    list_open 5000 && break
  done
  close_and_check "while the printer list was open (try $try)"
  list_open 5000 gone || fail "the printer list stayed on the screen after its window closed (try $try)"
done

for try in 1 2 3; do
  open_print_window "properties, try $try"
  asked=$(count printer-properties)
  properties_asked() { [ "$(count printer-properties)" -gt "$asked" ]; }
  # The button is clicked again only when a click sent no request at all
  # (it came before the button took clicks): on a busy machine the request
  # can take its time, and a second one would open a second dialog after
  # the first.
  for click in 1 2 3 4 5 6; do
    xdotool mousemove $((X + 258)) $((Y + 38)) click 1
    e2e_until 5 properties_asked && break
  done
  properties_asked || fail "the properties button sent no request (try $try)"
  e2e_until 30 dialog_shown || fail "the properties button opened no dialog (try $try)"
  close_and_check "while the properties dialog was open (try $try)"
  e2e_until 10 no_dialog || fail "the properties dialog stayed after its window closed (try $try)"
done

WIN=$main_win
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the main window"
e2e_no_gtk_messages
echo "ok: the print window closed with its printer list open and with the properties dialog open, three times each"
