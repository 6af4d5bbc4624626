#!/usr/bin/env bash
# The real program under a virtual X display shows a document's first page
# natively while its browser control starts, the very image the page asks for
# first, and the page takes its place with nothing changing in the document
# view: the frame on the screen just before the switch and the frame after it
# are the same in the view, and no frame from the switch on differs there, at
# window sizes that leave the page half a pixel off centre either way and at a
# scale of 2 (where a page half a CSS pixel off is not stood in for). The
# first start of a desktop knows no colour scheme of the page yet and stands
# in for nothing; a document that needs a password, a file that is no PDF and
# a start without a document stand in for nothing either, and so does a
# browser control that composites its frames (they reach the window after the
# page says it drew).
#   first_page_stand_in.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 2400x1800 "$0" "$@"
e2e_init "$1" "$2"
export VELNO_STARTUP_TRACE=1
state="$XDG_CONFIG_HOME/velnoPDF/window_state.json"
mkdir -p "$(dirname "$state")"
"$E2E_BUILD/tests/make_sample_pdf" "$E2E_WORK/sample.pdf" || fail "cannot write the sample document"
PDF="$E2E_WORK/sample.pdf"

# The wall-clock time of the first trace mark matching the pattern, or nothing.
mark_ns() { grep -aE "^\[startup\] [0-9]+ $1" "$E2E_WORK/stderr.log" | head -1 | awk '{ print $2 }'; }

# The stand-in ended for want of a page to show, and nothing was shown ($1: what started).
nothing_stood_in() {
  [ -n "$(mark_ns 'stand-in ended nothing to show')" ] || fail "$1: the stand-in ended otherwise"
  [ -z "$(mark_ns 'stand-in shown')" ] || fail "$1: it was stood in for"
}

start_and_close() {
  e2e_start "$@"
  e2e_wait_message '\{"kind":"first-page-shown"'
  e2e_window '^velnoPDF'
  e2e_close
  [ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS"
}

# 1. The first start has no scheme of the page to go by: nothing native.
printf '{"width": 800, "height": 600, "maximized": false}' >"$state"
start_and_close "$PDF"
[ -z "$(mark_ns 'stand-in')" ] || fail "the first start stood in for the page"
[ -f "$XDG_CACHE_HOME/velnoPDF/page_look.json" ] || fail "the page's colour scheme was not kept"

# 2. Later starts: the switch changes nothing in the view. Each case is the
#    window's logical size and the screen's scale.
cases=("800 600 1" "801 600 1" "500 901 1" "1000 450 1" "800 600 2")
for entry in "${cases[@]}"; do
  read -r width height scale <<<"$entry"
  export GDK_SCALE=$scale
  printf '{"width": %d, "height": %d, "maximized": false}' "$width" "$height" >"$state"
  frames="$E2E_WORK/frames-${width}x${height}x$scale"
  rm -rf "$frames" && mkdir -p "$frames"
  # The window opens at the screen's corner (there is no window manager).
  "$E2E_BUILD/tests/view_frames" record 0 0 $((width * scale)) $((height * scale)) "$frames" &
  recorder=$!
  e2e_until 10 test -e "$frames/ready" || fail "$entry: the screen recorder did not start"
  e2e_start "$PDF"
  e2e_wait_line '\[startup\] [0-9]+ stand-in ended' 60 "$entry: the stand-in's end"
  e2e_window '^velnoPDF — sample\.pdf$'
  [ -n "$(mark_ns 'stand-in shown')" ] || fail "$entry: no stand-in was shown"
  [ -n "$(mark_ns 'stand-in ended page shown')" ] || fail "$entry: the stand-in ended otherwise: $(mark_ns 'stand-in ended')"
  # The stand-in asked for the very image the page asked for first.
  asked=$(grep -aoE '^\[startup\] [0-9]+ stand-in asked [^ ]+' "$E2E_WORK/stderr.log" | head -1 | awk '{ print $5 }')
  page_asked=$(grep -aoE 'request velno://localhost/pdfium/page\.fit\.png\?[^ ]+' "$E2E_WORK/stderr.log" | head -1 |
    sed -e 's/^[^?]*?//' -e 's/&_=[0-9]*$//')
  [ -n "$asked" ] && [ "$asked" = "$page_asked" ] || fail "$entry: the stand-in asked for $asked, the page for $page_asked"
  e2e_page_drawn "$PDF" 1
  touch "$frames/stop"
  wait "$recorder" || fail "$entry: the screen recorder failed"
  read -r _ changes _ differing _ top bottom < <("$E2E_BUILD/tests/view_frames" switch "$frames" "$(mark_ns 'stand-in ended')")
  [ "${bottom:-0}" -gt "${top:-0}" ] || fail "$entry: no document view found in the frames"
  [ "$changes" = 0 ] && [ "$differing" = 0 ] ||
    fail "$entry: the switch changed the view (rows $top..$bottom): $differing pixels differ, $changes frames changed after it (frames in $frames)"
  e2e_close
  [ "$E2E_STATUS" = 0 ] || fail "$entry: exit status $E2E_STATUS"
  echo "ok: $entry: the view stayed the same through the switch"
done

# At a scale of 2, a page centred half a CSS pixel off the grid is drawn by
# WebKit a device pixel off its box: nothing native then.
printf '{"width": 801, "height": 600, "maximized": false}' >"$state"
start_and_close "$PDF"
nothing_stood_in "801 600 2, the page half a pixel off"
unset GDK_SCALE
printf '{"width": 800, "height": 600, "maximized": false}' >"$state"

# 3. Nothing native without a page to show: a document that needs a password,
#    a file that is no PDF, no document at all.
qpdf --encrypt 'pw' 'owner' 256 -- "$PDF" "$E2E_WORK/locked.pdf" || fail "qpdf could not protect the sample"
e2e_start "$E2E_WORK/locked.pdf"
e2e_wait_line '\[startup\] [0-9]+ stand-in ended' 60 "the locked document's stand-in end"
nothing_stood_in "a document that needs a password"
e2e_window '^velnoPDF'
e2e_close

printf 'not a PDF\n' >"$E2E_WORK/broken.pdf"
start_and_close "$E2E_WORK/broken.pdf"
nothing_stood_in "a file that is no PDF"

start_and_close
[ -z "$(mark_ns 'stand-in')" ] || fail "a start without a document stood in for one"

# WebKit's own choice on a machine with a graphics processor.
unset WEBKIT_DISABLE_COMPOSITING_MODE
WEBKIT_FORCE_COMPOSITING_MODE=1 start_and_close "$PDF"
[ -z "$(mark_ns 'stand-in')" ] || fail "a composited browser control was stood in for"
e2e_no_gtk_messages
echo "ok: nothing native for a locked document, a broken file, no document or a composited control"
