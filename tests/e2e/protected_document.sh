#!/usr/bin/env bash
# The real program under a virtual X display on a document protected with qpdf
# (AES-256, a user and an owner password): once its password is typed into the
# page's prompt, the search highlights a word over the page image, and File →
# Export as PNG writes every page, showing the pages.
#   protected_document.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export GTK_USE_PORTAL=0 LANGUAGE=en LANG=C.UTF-8

PLAIN="$E2E_WORK/plain.pdf" PDF="$E2E_WORK/sample.pdf"
"$E2E_BUILD/tests/make_sample_pdf" "$PLAIN" 2 || fail "cannot write the sample document"
qpdf --encrypt 'user pw' 'owner pw' 256 --print=low -- "$PLAIN" "$PDF" || fail "qpdf could not protect the sample"
e2e_start "$PDF"
e2e_wait_message '\{"kind":"debug-ready"'
e2e_window '^velnoPDF — sample\.pdf$'
e2e_type_password 'user pw' || fail "the page's password prompt took no password (see $E2E_WORK/prompt.png)"
e2e_page_drawn "$PLAIN" 1

# Search: PDF.js opens the protected file with the password typed.
e2e_search velnoPDF || fail "no highlighted match on the protected document"
xdotool key Escape

# Export: the job opens the protected file with the same password.
target="$E2E_WORK/exports"
mkdir -p "$target"
e2e_export_png "$target"
e2e_exported_pages "$target/sample" "$PLAIN" 2

grep -q '^\[webview\] {"kind":"console.error"' "$E2E_WORK/stderr.log" && fail "the page reported an error"
grep -q 'user pw\|owner pw' "$E2E_WORK/stderr.log" && fail "the password reached standard error"
e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"
e2e_no_gtk_messages
echo "ok: protected document opened with its password, a word highlighted, both pages exported"
