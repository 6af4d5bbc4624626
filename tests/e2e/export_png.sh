#!/usr/bin/env bash
# The real program under a virtual X display: File → Export as PNG opens the
# page's export dialog; its folder button shows the folder chooser, where a
# folder is chosen; OK exports every page of the document into a new folder
# there, named after the document, as PNG files at 300 dpi that show the pages.
#   export_png.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export GTK_USE_PORTAL=0 LANGUAGE=en LANG=C.UTF-8
e2e_open_sample 2
target="$E2E_WORK/exports"
mkdir -p "$target"

focus() { xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.3; }
seen() { grep -qE "^\[webview\] $1" "$E2E_WORK/stderr.log"; }

# The program's visible windows other than its main window: the chooser.
chooser=""
chooser_shown() { e2e_other_window && chooser=$E2E_OTHER; }

# A click on the view's background gives the page the keyboard. File → Export
# as PNG: the bar opens with F10, Up walks the File menu from Exit (Open in
# the default viewer, then Export as PNG). The dialog opens with its first
# control, the folder button, focused, and Space presses it. Again while no
# chooser appeared (a busy machine may lose the focus or a key); a dialog
# opened again has itself focused, and Tab reaches the button.
keys=space
for _ in 1 2 3; do
  focus "$WIN"
  xdotool mousemove $((X + 20)) $((Y + HEIGHT / 2)) click 1
  sleep 0.3
  xdotool key --clearmodifiers F10
  sleep 0.3
  xdotool key --clearmodifiers --delay 150 Up Up Up Return
  sleep 1
  xdotool key --clearmodifiers $keys
  keys="Tab space"
  for _ in $(seq 1 80); do chooser_shown && break; sleep 0.1; done
  chooser_shown && break
  xdotool key --clearmodifiers Escape Escape
done
chooser_shown || fail "File → Export as PNG and the dialog's folder button showed no folder chooser"
seen '\{"kind":"export-images-pick-dir"' || fail "the folder button posted no export-images-pick-dir"

# The folder typed into the chooser's location field; Return chooses it.
for _ in 1 2 3; do
  focus "$chooser"
  xdotool key --clearmodifiers ctrl+l
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$target/"
  sleep 0.5
  xdotool key --clearmodifiers Return
  for _ in $(seq 1 30); do chooser_shown || break; sleep 0.1; done
  chooser_shown || break
done
chooser_shown && fail "the folder chooser stayed open"

# Back in the dialog, the folder button has the focus still: nine Tabs reach OK
# (folder name, the page choice, from, to, the colour choice, resolution,
# compression, Cancel, OK).
focus "$WIN"
xdotool key --clearmodifiers --delay 100 Tab Tab Tab Tab Tab Tab Tab Tab Tab space
e2e_wait_message '\{"kind":"export-images"' 20
request=$(grep -E '^\[webview\] \{"kind":"export-images"' "$E2E_WORK/stderr.log" | tail -1)
case $request in
  *"\"baseDir\":\"$target\""*'"folderName":"sample"'*'"from":1,"to":2'*'"dpi":300'*) ;;
  *) fail "the dialog asked for another export: $request" ;;
esac

out="$target/sample"
for _ in $(seq 1 300); do
  [ -f "$out/page_0001.png" ] && [ -f "$out/page_0002.png" ] && break
  kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended during the export"
  sleep 0.1
done
[ -f "$out/page_0001.png" ] && [ -f "$out/page_0002.png" ] || fail "the exported files did not appear in $out"
[ "$(ls "$out" | wc -l)" = 2 ] || fail "$out holds other files: $(ls "$out")"
for page in 1 2; do
  file="$out/page_000$page.png"
  info=$(identify -format '%w %h %[channels]' "$file" 2>&1)
  [ "$info" = "2550 3300 srgba" ] || fail "$file is not a 300 dpi RGBA image of the Letter page: $info"
  pdftoppm -f "$page" -l "$page" -singlefile -png -r 300 "$PDF" "$E2E_WORK/expected"
  mae=$(compare -metric MAE -alpha off "$file" "$E2E_WORK/expected.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
  awk -v m="$mae" 'BEGIN { exit !(m != "" && m < 0.02) }' || fail "$file does not show page $page (MAE ${mae:-?})"
done

# The window takes input again once the export is done: the close request ends the program.
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "the program ended with status $E2E_STATUS"
# The chooser opened on a folder, not on the recent files where the typed
# path's keys are GTK criticals.
e2e_no_gtk_messages
echo "ok: File → Export as PNG, a folder chosen, OK: both pages written as 300 dpi PNG files"
