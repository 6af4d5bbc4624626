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
# Commands work on the document once it was read: its first page is shown.
e2e_page_drawn "$PDF" 1
target="$E2E_WORK/exports"
mkdir -p "$target"

e2e_export_png "$target"
request=$(grep -E '^\[webview\] \{"kind":"export-images"' "$E2E_WORK/stderr.log" | tail -1)
case $request in
  *"\"baseDir\":\"$target\""*'"folderName":"sample"'*'"from":1,"to":2'*'"dpi":300'*) ;;
  *) fail "the dialog asked for another export: $request" ;;
esac

out="$target/sample"
e2e_exported_pages "$out" "$PDF" 2
[ "$(ls "$out" | wc -l)" = 2 ] || fail "$out holds other files: $(ls "$out")"
for page in 1 2; do
  info=$(identify -format '%w %h %[channels]' "$out/page_000$page.png" 2>&1)
  [ "$info" = "2550 3300 srgba" ] || fail "page $page is not a 300 dpi RGBA image of the Letter page: $info"
done

# The window takes input again once the export is done: the close request ends the program.
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "the program ended with status $E2E_STATUS"
# The chooser opened on a folder, not on the recent files where the typed
# path's keys are GTK criticals.
e2e_no_gtk_messages
echo "ok: File → Export as PNG, a folder chosen, OK: both pages written as 300 dpi PNG files"
