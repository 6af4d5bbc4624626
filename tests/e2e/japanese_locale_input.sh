#!/usr/bin/env bash
# The real program in a Japanese locale (ja_JP.UTF-8) with no input method
# server, as on a desktop without one: keys typed into the page reach it.
# File → Export as PNG; the folder name cleared and Save pressed: the dialog
# says a folder name is needed (its message box, whose backdrop dims the page
# once more over the dialog's own); the message closed and a name typed: Save
# asks for the export with that name, and the pages are written there.
#   japanese_locale_input.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
mkdir -p "$E2E_WORK/locales"
localedef -i ja_JP -f UTF-8 "$E2E_WORK/locales/ja_JP.UTF-8" 2>/dev/null ||
  [ -d "$E2E_WORK/locales/ja_JP.UTF-8" ] || fail "cannot build the ja_JP.UTF-8 locale"
unset LANGUAGE LC_ALL GTK_IM_MODULE XMODIFIERS
export GTK_USE_PORTAL=0 LOCPATH="$E2E_WORK/locales" LANG=ja_JP.UTF-8
e2e_open_sample 2
e2e_page_drawn "$PDF" 1

# File → Export as PNG (see e2e_export_png): the dialog opens with its folder
# button focused and the document's folder as its destination; Tab reaches the
# folder name; eight more Tabs reach Save.
# The view's brightness near its bottom-left corner, behind whatever is open.
corner() {
  import -window root "$E2E_WORK/corner.png" 2>/dev/null &&
    convert "$E2E_WORK/corner.png" -format "%[fx:int(255*p{$((X + 10)),$((Y + HEIGHT - 10))}.intensity)]" info:
}
message_shown() { local now; now=$(corner) && [ "$now" -lt $((dialog_corner - 10)) ]; }
dialog_corner=0
for _ in 1 2 3; do
  e2e_menu_export_png
  e2e_until 10 e2e_prompt_up || { xdotool key --clearmodifiers Escape Escape; continue; }
  dialog_corner=$(corner)
  xdotool key --clearmodifiers Tab ctrl+a BackSpace
  xdotool key --clearmodifiers --delay 100 Tab Tab Tab Tab Tab Tab Tab Tab space
  e2e_until 10 message_shown && break
  xdotool key --clearmodifiers Escape Escape
done
message_shown || fail "Save with a blank folder name showed no message (keys held by the input method?); see $E2E_WORK/corner.png"
e2e_seen '\{"kind":"export-images"' && fail "a blank folder name was sent"

# OK closes the message; the dialog stays, its Save still focused.
typed=typed-in-ja
xdotool key --clearmodifiers Return
sleep 0.5
xdotool key --clearmodifiers shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
xdotool type --delay 30 "$typed"
xdotool key --clearmodifiers --delay 100 Tab Tab Tab Tab Tab Tab Tab Tab space
e2e_wait_message '\{"kind":"export-images"' 20
request=$(grep -E '^\[webview\] \{"kind":"export-images"' "$E2E_WORK/stderr.log" | tail -1)
case $request in
  *"\"baseDir\":\"$E2E_WORK\""*"\"folderName\":\"$typed\""*) ;;
  *) fail "the dialog asked for another export: $request" ;;
esac
e2e_exported_pages "$E2E_WORK/$typed" "$PDF" 2
echo "ok: in ja_JP.UTF-8 without an input method server, a blank folder name is refused with the dialog's message and a typed one is exported to"
