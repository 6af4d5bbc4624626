#!/usr/bin/env bash
# The real program under a virtual X display: start it with a PDF and the page
# message echo on, wait for the page to report its first page, check the
# screen shows a rendered page, close the window like a window manager would
# and check the placement file was written.
#   run_viewer.sh <velnopdf> <close_window> <work folder>
set -uo pipefail
viewer=$1 close_window=$2 work=$3

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" "$@"
fi

# shellcheck source=viewer_session.sh
source "$(dirname "$0")/viewer_session.sh"
viewer_start "$viewer" "$work"
grep -q '^\[webview\] {"kind":"debug-ready","payload":{"href":"velno://localhost/index.html?debugFonts=1"' \
  "$work/stderr.log" || fail "the page did not load from velno://localhost/ in debug mode"
grep -q '^\[webview\] {"kind":"page-changed","payload":{"currentPage":1}}' "$work/stderr.log" ||
  fail "no page-changed for page 1"

# The page image arrives through the scheme after page-changed; give it a moment.
ok=0
for _ in $(seq 1 50); do
  import -window root "$work/screen.png" 2>/dev/null
  # The middle of the view, where the fitted page sits: a page image shows a
  # white sheet (mostly near-white pixels) with dark text; without it the
  # viewer shows its grey background.
  crop=("$work/screen.png" -crop "$((WIDTH / 3))x$((HEIGHT / 3))+$((X + WIDTH / 3))+$((Y + HEIGHT / 3))" -colorspace gray)
  white=$(convert "${crop[@]}" -threshold 97% -format "%[fx:mean>0.3?1:0]" info:)
  dark=$(convert "${crop[@]}" -format "%[fx:minima<0.3?1:0]" info:)
  if [ "$white" = 1 ] && [ "$dark" = 1 ]; then ok=1; break; fi
  sleep 0.1
done
[ "$ok" = 1 ] || fail "the screen shows no rendered page (see $work/screen.png)"

"$close_window" "$win" || fail "could not send the close request"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after the close request"
wait "$pid"; status=$?
[ "$status" = 0 ] || fail "exit status $status after closing the window"
state="$XDG_CONFIG_HOME/velnoPDF/window_state.json"
[ -f "$state" ] || fail "window_state.json was not written"
grep -q '"width": ' "$state" && grep -q '"maximized": false' "$state" || fail "unexpected placement: $(cat "$state")"
echo "ok: page loaded, page image shown, window closed with status 0, placement saved"
