#!/usr/bin/env bash
# The real program under a virtual X display, on a document whose page keeps
# PDFium busy for minutes: the window stays live while the page is drawn (a
# close request ends the program at once), and the page's image request is
# answered once the time limit of about 20 s has passed, the program still
# running, and the page tells it at once. The page helpers end with the
# program.
#   slow_page.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export VELNO_STARTUP_TRACE=1
PDF="$E2E_WORK/spinning.pdf"
cp "$(dirname "$0")/../protocol/fixtures/spinning_form.pdf" "$PDF" || fail "no fixture"

# The time a trace line was written, in seconds since the epoch.
mark_time() {
  grep -aE "^\[startup\] [0-9]+ $1" "$E2E_WORK/stderr.log" | head -1 | awk '{ printf "%.3f\n", $2 / 1e9 }'
}

wait_mark() {
  e2e_wait_line "\[startup\] [0-9]+ $1" "$2" "$1"
}

image_request='request velno://localhost/pdfium/page\.fit\.png'
image_answer='answered velno://localhost/pdfium/page\.fit\.png'

# 1. A close request while the page is being drawn ends the program at once,
#    and its page helpers with it.
e2e_start "$PDF"
e2e_window '^velnoPDF — spinning\.pdf$'
wait_mark "$image_request" 30
sleep 2
grep -qaE "^\[startup\] [0-9]+ $image_answer" "$E2E_WORK/stderr.log" && fail "the slow page was answered at once"
helpers=$(pgrep -P "$E2E_PID" -x velnopdf-render | tr '\n' ' ')
[ -n "$helpers" ] || fail "no page helper beside the program"
asked=$(date +%s.%N)
e2e_close
[ "$E2E_STATUS" -eq 0 ] || fail "the program ended with status $E2E_STATUS"
awk -v a="$asked" -v b="$(date +%s.%N)" 'BEGIN { exit !(b - a < 5) }' || fail "closing waited for the page"
for _ in $(seq 1 30); do
  left=""
  for pid in $helpers; do kill -0 "$pid" 2>/dev/null && left="$left $pid"; done
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] || fail "page helpers$left outlived the program"

# 2. Left alone, the page's image is answered after the time limit, and the
#    program goes on; the page tells the stop at once (its load fails, which
#    it reports), within the limit and 5 s of asking, without asking for the
#    page again at another size.
mv "$E2E_WORK/stderr.log" "$E2E_WORK/stderr-close.log"
e2e_start "$PDF"
e2e_window '^velnoPDF — spinning\.pdf$'
wait_mark "$image_request" 30
e2e_wait_message '\{"kind":"pdf-open-failed"' 40
told=$(date +%s.%N)
wait_mark "$image_answer" 5
asked_at=$(mark_time "$image_request")
took=$(awk -v a="$asked_at" -v b="$(mark_time "$image_answer")" 'BEGIN { printf "%.1f", b - a }')
awk -v t="$took" 'BEGIN { exit !(t >= 19 && t < 30) }' || fail "the slow page was answered after $took s"
told_after=$(awk -v a="$asked_at" -v b="$told" 'BEGIN { printf "%.1f", b - a }')
awk -v t="$told_after" 'BEGIN { exit !(t < 25) }' || fail "the stopped page was told $told_after s after it was asked for"
grep -aE "^\[startup\] [0-9]+ request velno://localhost/pdfium/page\.(png|json)" "$E2E_WORK/stderr.log" &&
  fail "the stopped page was asked for again"
kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended"
e2e_close
[ "$E2E_STATUS" -eq 0 ] || fail "the program ended with status $E2E_STATUS"
echo "ok: the window stayed live while the page was drawn; the page was stopped after $took s and told after $told_after s"
