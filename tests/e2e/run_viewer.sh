#!/usr/bin/env bash
# The real program under a virtual X display: start it with a document made
# here and the page message echo on, wait for the page to report its first
# page, check the screen shows that page drawn, close the window like a window
# manager would and check the placement file was written.
#   run_viewer.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"

e2e_open_sample 3
grep -q '^\[webview\] {"kind":"debug-ready","payload":{"href":"velno://localhost/index.html?debugFonts=1"' \
  "$E2E_WORK/stderr.log" || fail "the page did not load from velno://localhost/ in debug mode"
grep -q '^\[webview\] {"kind":"page-changed","payload":{"currentPage":1}}' "$E2E_WORK/stderr.log" ||
  fail "no page-changed for page 1"

e2e_page_drawn "$PDF" 1

e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"
state="$XDG_CONFIG_HOME/velnoPDF/window_state.json"
[ -f "$state" ] || fail "window_state.json was not written"
grep -q '"width": ' "$state" && grep -q '"maximized": false' "$state" || fail "unexpected placement: $(cat "$state")"
echo "ok: page loaded, page 1 drawn, window closed with status 0, placement saved"
