#!/usr/bin/env bash
# The real program under a virtual X display: at the fitted zoom one notch of
# the mouse wheel (one button 5 click) turns exactly one page forward, and one
# notch up (button 4) one page back.
#   wheel_notch.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"

e2e_open_sample 3
e2e_page_drawn "$PDF" 1
# Over the view area, beside the page.
xdotool mousemove $((X + 40)) $((Y + HEIGHT / 2))
sleep 0.3

xdotool click 5
e2e_wait_message '\{"kind":"page-changed","payload":\{"currentPage":2\}\}' 10
e2e_page_drawn "$PDF" 2
grep -q '"currentPage":3' "$E2E_WORK/stderr.log" && fail "one notch turned more than one page"

xdotool click 4
# The page's second report of page 1.
for _ in $(seq 1 100); do
  [ "$(grep -c '^\[webview\] {"kind":"page-changed","payload":{"currentPage":1}}' "$E2E_WORK/stderr.log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c '^\[webview\] {"kind":"page-changed","payload":{"currentPage":1}}' "$E2E_WORK/stderr.log")" -ge 2 ] ||
  fail "one notch up did not turn back to page 1"
e2e_page_drawn "$PDF" 1
echo "ok: one wheel notch turned one page forward, one notch up one page back"
