#!/usr/bin/env bash
# The real program under a virtual X display: with a document open, a click on
# the toolbar's rotate-right button posts "rotate" for the current page at once
# (read from the page message echo).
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
echo "ok: the toolbar's rotate button posted rotate for page 1"
