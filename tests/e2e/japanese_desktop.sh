#!/usr/bin/env bash
# The real program as a Japanese desktop without an input method server runs
# it: LANG=ja_JP.UTF-8 and GTK_IM_MODULE unset, so GTK picks its X input
# method for the locale. A field taking the focus must not stop the window
# from repainting: the password prompt of a protected document appears and
# takes the password, the page shows; the search panel takes a word and its
# match is highlighted over the page; after that (the panel closed) the next
# page is drawn when the page turns.
#   japanese_desktop.sh <build folder> <work folder>
# Needs the locales of the ctest fixture velno_locales.
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
e2e_locale ja_JP.UTF-8

PLAIN="$E2E_WORK/plain.pdf" PDF="$E2E_WORK/sample.pdf"
"$E2E_BUILD/tests/make_sample_pdf" "$PLAIN" 3 || fail "cannot write the sample document"
qpdf --encrypt 'user pw' 'owner pw' 256 -- "$PLAIN" "$PDF" || fail "qpdf could not protect the sample"
e2e_start "$PDF"
e2e_wait_message '\{"kind":"debug-ready"'
e2e_window '^velnoPDF — sample\.pdf$'
e2e_type_password 'user pw' || fail "the password prompt did not appear or took no password (see $E2E_WORK/prompt.png)"
e2e_page_drawn "$PLAIN" 1

e2e_search velnoPDF || fail "the search panel showed no highlighted match"
# The toolbar: the black-and-white print button, previous page, the page
# number, next page, …
next=${E2E_BUTTONS[3]}

# The panel closed (it would cover the page's corner), the page turns.
xdotool key Escape
e2e_click "$next"
e2e_wait_message '\{"kind":"page-changed","payload":\{"currentPage":2\}\}' 20
e2e_page_drawn "$PLAIN" 2

e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"
e2e_no_gtk_messages
echo "ok ($LANG): the password prompt took the password, the search highlighted its match, page 2 was drawn"
