#!/usr/bin/env bash
# The real program under a virtual X display, driven through its menu bar with
# the keyboard (F10 opens the bar, the arrow keys walk it):
# - File → Open File... shows the file chooser, titled "Open File"; Escape
#   cancels it;
# - Help → About shows the about dialog with the program's version (read off
#   the screen with tesseract);
# - File → Exit ends the program with status 0.
#   menu_commands.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export GTK_USE_PORTAL=0 LANGUAGE=en LANG=C.UTF-8
e2e_open_sample

# The program's visible windows other than its main window: the chooser.
chooser=""
chooser_shown() { e2e_other_window && chooser=$E2E_OTHER; }
e2e_menu chooser_shown Down Return || fail "File → Open File... showed no chooser"
title=$(xdotool getwindowname "$chooser" 2>/dev/null)
[ "$title" = "Open File" ] || fail "the chooser is titled \"$title\", not for what it does"
for _ in 1 2 3 4 5; do
  xdotool windowfocus --sync "$chooser" 2>/dev/null; sleep 0.2; xdotool key --clearmodifiers Escape
  for _ in $(seq 1 30); do chooser_shown || break; sleep 0.1; done
  chooser_shown || break
done
chooser_shown && fail "the chooser stayed open after Escape"
kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended after the chooser was cancelled"

# The about dialog's version line, read off a screenshot enlarged for tesseract.
about_shown() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$E2E_WORK/about.png" 2>/dev/null || return 1
  convert "$E2E_WORK/about.png" -resize 200% -colorspace gray "$E2E_WORK/about-big.png" 2>/dev/null || return 1
  OMP_THREAD_LIMIT=1 tesseract "$E2E_WORK/about-big.png" - 2>/dev/null | tr '\n' ' ' >"$E2E_WORK/about.txt"
  grep -q 'velnoPDF 0\.6\.6' "$E2E_WORK/about.txt" && grep -q 'pdfium-binaries package license' "$E2E_WORK/about.txt"
}
e2e_menu about_shown Left Down Return || fail "Help → About showed no about dialog with the version (read: $(cat "$E2E_WORK/about.txt" 2>/dev/null | cut -c1-300))"
xdotool key --clearmodifiers Escape

ended() { ! kill -0 "$E2E_PID" 2>/dev/null; }
e2e_menu ended Up Return || fail "File → Exit did not end the program"
wait "$E2E_PID"; status=$?; E2E_PID=""
[ "$status" = 0 ] || fail "File → Exit ended the program with status $status"
echo "ok: File → Open File... showed the chooser titled for it, Help → About the version, File → Exit ended with 0"
