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

fail() { echo "FAIL: $*" >&2; [ -f "$work/stderr.log" ] && sed 's/^/  | /' "$work/stderr.log" | head -40 >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" VELNO_DEBUG_FONTS=1 LIBGL_ALWAYS_SOFTWARE=1
# A real document: a Debian package's manual, else one made here with qpdf.
pdf="$work/sample.pdf"
src=$(find /usr/share/doc/shared-mime-info -name '*.pdf' 2>/dev/null | head -1)
[ -f "$src" ] || src=$(find /usr/share/doc -name "*.pdf" -size +10k | head -1)
[ -n "$src" ] && cp "$src" "$pdf" || fail "no PDF to open"

"$viewer" "$pdf" 2>"$work/stderr.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null' EXIT

for _ in $(seq 1 300); do
  grep -q '^\[webview\] {"kind":"page-changed"' "$work/stderr.log" && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before the page reported a page"
  sleep 0.1
done
grep -q '^\[webview\] {"kind":"debug-ready","payload":{"href":"velno://localhost/index.html?debugFonts=1"' \
  "$work/stderr.log" || fail "the page did not load from velno://localhost/ in debug mode"
grep -q '^\[webview\] {"kind":"page-changed","payload":{"currentPage":1}}' "$work/stderr.log" ||
  fail "no page-changed for page 1"

win=$(xdotool search --name '^velnoPDF — sample\.pdf$' | head -1)
[ -n "$win" ] || fail "no window titled with the document's name"
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT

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
