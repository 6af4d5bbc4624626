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

e2e_export_png "$target"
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
