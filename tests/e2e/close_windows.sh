#!/usr/bin/env bash
# The real program under a virtual X display: every close of the main window
# and of the print window is answered, ten times each, in the states where
# closes went unanswered:
# - a page turned by the toolbar's rotate button, the print window opened and
#   cancelled (Escape), then a second later the main window's close: it asks
#   its question (the rotation is unsaved), and the question cancelled keeps
#   the program;
# - the print window closed from the moment it shows to well after its
#   printer list came: it goes each time;
# - the main window's close while the print window is open brings the print
#   window to the front (it holds the main window) and ends nothing;
# at the end the question's OK ends the program with status 0.
#   close_windows.sh <build folder> <work folder> [locale, default en_US.UTF-8]
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
e2e_locale "${3:-en_US.UTF-8}"
close_window=$E2E_BUILD/tests/close_window

e2e_open_sample 3
e2e_page_drawn "$PDF" 1
main_win=$WIN main_x=$X main_y=$Y main_width=$WIDTH main_height=$HEIGHT
e2e_rotate_button
rotate_at=$E2E_AT
e2e_toolbar_buttons
print_at=${E2E_BUTTONS[0]}  # the first framed control: black-and-white printing

# The program's visible windows besides the main one, by the type the toolkit
# gives them: the print window is an ordinary (large) one, a question a dialog.
# Tooltips are the program's windows too (the pointer may rest on a toolbar
# button), and a window may go between the search and the look at it.
other_windows() { e2e_visible_windows | grep -vx "$main_win"; }
window_width() { xdotool getwindowgeometry --shell "$1" 2>/dev/null | sed -n 's/^WIDTH=//p'; }
print_window() {
  local id width
  for id in $(other_windows); do
    width=$(window_width "$id")
    [ "$(e2e_window_type "$id")" = NORMAL ] && [ "${width:-0}" -ge 900 ] && { echo "$id"; return 0; }
  done
  return 1
}
question() {
  local id
  for id in $(other_windows); do [ "$(e2e_window_type "$id")" = DIALOG ] && { echo "$id"; return 0; }; done
  return 1
}
no_print_window() { ! print_window >/dev/null; }
no_question() { ! question >/dev/null; }
count() { grep -caE "^\[webview\] \{\"kind\":\"$1\"" "$E2E_WORK/stderr.log"; }
alive() { kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended ($1)"; }

# Opens the print window from the toolbar (clicked again while a rotation's
# overlay still covers the button) and waits until it asked for its printers.
open_print_window() {
  local opened requests
  opened=$(count print-window-open) requests=$(count printers-request)
  e2e_until 20 eval '[ "$(count print-window-open)" -gt "$opened" ] || { e2e_click "$print_at"; sleep 0.3; false; }' ||
    fail "the print button opened no print window (try $1)"
  e2e_until 20 print_window >/dev/null || fail "no print window appeared (try $1)"
  e2e_until 30 eval '[ "$(count printers-request)" -gt "$requests" ]' || fail "the print window asked for no printers (try $1)"
  PRINT_WIN=$(print_window)
}

for try in $(seq 1 10); do
  rotations=$(count rotate)
  e2e_click "$rotate_at"
  e2e_until 10 eval '[ "$(count rotate)" -gt "$rotations" ]' || fail "the rotate button sent nothing (try $try)"
  open_print_window "$try"
  # Cancel: Escape in the print window's dialog (a click gives the page the keyboard).
  eval "$(xdotool getwindowgeometry --shell "$PRINT_WIN")"
  for _ in 1 2 3; do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 12)) click 1
    sleep 0.2
    xdotool key --clearmodifiers Escape
    e2e_until 5 no_print_window && break
  done
  no_print_window || fail "the print window stayed after its Cancel (try $try)"
  sleep 1  # as the user did: a second later
  "$close_window" "$main_win" || fail "could not send the close request"
  e2e_until 10 question >/dev/null || fail "the main window's close went unanswered (try $try)"
  "$close_window" "$(question)" || fail "could not cancel the question"
  e2e_until 10 no_question || fail "the question stayed after it was cancelled (try $try)"
  alive "the question was cancelled, try $try"
done

# The print window's own close, at every stage of its start.
for try in $(seq 1 10); do
  opened=$(count print-window-open)
  e2e_click "$print_at"
  e2e_until 20 print_window >/dev/null || fail "no print window appeared (print try $try)"
  sleep "$(awk -v t="$try" 'BEGIN { print (t - 1) * 0.15 }')"
  PRINT_WIN=$(print_window) || fail "the print window went before its close (print try $try)"
  "$close_window" "$PRINT_WIN" || fail "could not send the print window's close request"
  e2e_until 10 no_print_window || fail "the print window's close went unanswered (print try $try)"
  alive "print try $try"
done

# While the print window is open, the main window's close brings it to the
# front: raised over it first, the main window is below it again.
# (xwininfo lists the root's children top to bottom.)
above() {  # <window> <other>: the first is stacked above the second
  local order
  order=$(xwininfo -root -children | awk '/^ +0x/ { print $1 }')
  [ "$(echo "$order" | grep -nx "$(printf '0x%x' "$1")" | cut -d: -f1)" -lt \
    "$(echo "$order" | grep -nx "$(printf '0x%x' "$2")" | cut -d: -f1)" ]
}
open_print_window last
xdotool windowraise "$main_win"
e2e_until 5 above "$main_win" "$PRINT_WIN" || fail "the main window could not be raised over the print window"
"$close_window" "$main_win" || fail "could not send the close request"
e2e_until 10 above "$PRINT_WIN" "$main_win" || fail "the main window's close did not bring the print window to the front"
print_window >/dev/null || fail "the print window went away on the main window's close"
no_question || fail "the main window asked to close while the print window held it"
alive "the main window was asked to close under the print window"
"$close_window" "$PRINT_WIN" || fail "could not send the print window's close request"
e2e_until 10 no_print_window || fail "the print window's close went unanswered"

# The last close: OK ends the program. The pointer leaves the toolbar first.
WIN=$main_win X=$main_x Y=$main_y WIDTH=$main_width HEIGHT=$main_height
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
"$close_window" "$main_win" || fail "could not send the close request"
e2e_until 10 question >/dev/null || fail "the last close went unanswered"
box=$(question)
for _ in 1 2 3; do
  xdotool windowfocus --sync "$box" 2>/dev/null
  sleep 0.2
  xdotool key --clearmodifiers alt+o
  e2e_until 5 no_question && break
done
no_question || fail "the question's OK was not taken (three tries)"
e2e_until 10 eval '! kill -0 "$E2E_PID" 2>/dev/null' || fail "the program did not end after the question's OK"
wait "$E2E_PID"
status=$?
E2E_PID=""
[ "$status" = 0 ] || fail "the program ended with status $status"
e2e_no_gtk_messages
echo "ok: ten closes of each window answered ($LANG): the question after a rotation, the print window gone each time"
