#!/usr/bin/env bash
# The real program under a virtual X display: with a document open, a click on
# the toolbar's rotate-right button posts "rotate" for the current page at once
# (read from the page message echo); once the page is turned (the title says
# the document is unsaved), neither PDFium nor qpdf is mapped into the
# program's process: the page helper turned it.
#   rotate_button.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
e2e_open_sample

e2e_rotate_button
bx=${E2E_AT%,*} by=${E2E_AT#*,}
xdotool mousemove "$bx" "$by" click 1

expected='^\[webview\] {"kind":"rotate","payload":{"scope":"current","currentPage":1,"direction":"right","degrees":90}}$'
for _ in $(seq 1 50); do
  grep -q "$expected" "$E2E_WORK/stderr.log" && break
  sleep 0.1
done
grep -q "$expected" "$E2E_WORK/stderr.log" || fail "no rotate message after the click at $bx,$by (see $E2E_WORK/screen.png)"

turned() { xdotool getwindowname "$WIN" 2>/dev/null | grep -qE '^velnoPDF — \((Unsaved|未保存)\) ?sample\.pdf$'; }
e2e_until 60 turned || fail "the page was not turned (title: $(xdotool getwindowname "$WIN"))"
libraries=$(grep -iE 'pdfium|qpdf' "/proc/$E2E_PID/maps")
[ -z "$libraries" ] || fail "the program's process maps a document library: $libraries"
echo "ok: the toolbar's rotate button posted rotate for page 1, turned in the page helper"
