#!/usr/bin/env bash
# The merge window in the real program under a virtual X display: opened from
# the menu bar (Edit → Merge Multiple Files...), two PDF files dragged onto it
# from another program as a file manager offers them, then Merge and Save; the
# file written holds the pages of both, in order, and qpdf --check accepts it;
# GTK says nothing on standard error.
#   run_merge.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export GTK_USE_PORTAL=0 LANGUAGE=en LANG=C.UTF-8
e2e_open_sample

mkdir -p "$E2E_WORK/in"
"$E2E_BUILD/tests/make_sample_pdf" "$E2E_WORK/in/first.pdf" 2 || fail "cannot write first.pdf"
"$E2E_BUILD/tests/make_sample_pdf" "$E2E_WORK/in/second.pdf" 3 || fail "cannot write second.pdf"

# Edit → Merge Multiple Files... (the fifth item of the second menu).
merge_win=""
merge_shown() { merge_win=$(xdotool search --onlyvisible --name '^velnoPDF — Merge Multiple Files$' 2>/dev/null | head -1); [ -n "$merge_win" ]; }
for _ in 1 2 3; do
  xdotool windowfocus --sync "$WIN" 2>/dev/null; sleep 0.3
  xdotool key --clearmodifiers F10; sleep 0.3
  xdotool key --clearmodifiers --delay 150 Right Down Down Down Down Down Return
  for _ in $(seq 1 50); do merge_shown && break; sleep 0.1; done
  merge_shown && break
  xdotool key --clearmodifiers Escape Escape
done
merge_shown || fail "Edit → Merge Multiple Files... showed no merge window"
eval "$(xdotool getwindowgeometry --shell "$merge_win")"
[ "$WIDTH" = 720 ] && [ "$HEIGHT" = 560 ] || fail "the merge window is ${WIDTH}x${HEIGHT}, not 720x560"
e2e_wait_message '\{"kind":"debug-ready","payload":\{"href":"velno://localhost/index.html\?mergeWindow=1&debugFonts=1"'
sleep 0.5

# Drags the files from a window of another program onto the merge window's list.
drag() {
  local sx=$((X + WIDTH + 60)) sy=$((Y + 40)) i
  "$E2E_BUILD/tests/drag_files" "$sx" "$((sy - 30))" "$@" >"$E2E_WORK/drag.log" 2>&1 &
  local source=$!
  for i in $(seq 1 50); do grep -q ready "$E2E_WORK/drag.log" && break; sleep 0.1; done
  sleep 0.3
  xdotool mousemove "$sx" "$sy" mousedown 1
  for i in $(seq 1 12); do xdotool mousemove $((sx - i * 40)) $((sy + i * 15)); sleep 0.05; done
  sleep 0.3
  xdotool mouseup 1
  for i in $(seq 1 50); do kill -0 "$source" 2>/dev/null || break; sleep 0.1; done
  kill "$source" 2>/dev/null
  wait "$source" 2>/dev/null
}
drag "$E2E_WORK/in/first.pdf" "$E2E_WORK/in/second.pdf"

# Merge and Save: the third control of the view from its top (the file-name
# field, the folder button, the merge button), the folder being the dropped
# files' own.
xdotool windowfocus --sync "$merge_win" 2>/dev/null; sleep 0.3
xdotool mousemove $((X + 40)) $((Y + 18)) click 1; sleep 0.2
xdotool key --clearmodifiers --delay 100 Tab Tab Tab space
out=""
for _ in $(seq 1 100); do
  out=$(find "$E2E_WORK/in" -name 'merged_*.pdf' | head -1)
  [ -n "$out" ] && break
  sleep 0.1
done
[ -n "$out" ] || { import -window root "$E2E_WORK/merge.png"; fail "no merged file was written (see $E2E_WORK/merge.png)"; }
e2e_wait_message '\{"kind":"merge-save","payload":\{"baseDir":"'"$E2E_WORK"'/in","fileName":"merged_[0-9]{12}\.pdf"\}\}'
pages=$(pdfinfo "$out" | awk '/^Pages:/ { print $2 }')
[ "$pages" = 5 ] || fail "the merged file has ${pages:-no} pages, not 2 + 3"
order=$(for p in 1 2 3 4 5; do pdftotext -f "$p" -l "$p" "$out" - | grep -o 'Page [0-9]*'; done | tr '\n' ',')
[ "$order" = "Page 1,Page 2,Page 1,Page 2,Page 3," ] || fail "the merged pages are in the order $order"
qpdf --check "$out" >"$E2E_WORK/check.log" 2>&1 || fail "qpdf --check refuses the merged file: $(tail -3 "$E2E_WORK/check.log")"
kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended"
e2e_no_gtk_messages
echo "ok: the merge window opened from the menu, two dropped files were merged into $(basename "$out") (5 pages)"
