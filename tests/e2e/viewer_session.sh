# Sourced by the end-to-end scripts (under a display already): one run of the
# real program on a copy of a document from a Debian package's manual, with a
# private home and the page message echo on.
#   viewer_start <velnopdf> <work folder>
# waits until the page reports its first page and sets pid (the program), pdf
# (the document), win (its window) and X Y WIDTH HEIGHT (the window's place).

# fail MESSAGE: says what failed, shows the program's standard error, exits 1.
fail() { echo "FAIL: $*" >&2; [ -f "$work/stderr.log" ] && sed 's/^/  | /' "$work/stderr.log" | head -40 >&2; exit 1; }

viewer_start() {
  local viewer=$1 src
  work=$2
  rm -rf "$work" && mkdir -p "$work/home"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" PDFIUM_AUTO_CACHE_DIR="$work/home/.cache/pdfium" \
    VELNO_DEBUG_FONTS=1 LIBGL_ALWAYS_SOFTWARE=1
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
  win=$(xdotool search --name '^velnoPDF — sample\.pdf$' | head -1)
  [ -n "$win" ] || fail "no window titled with the document's name"
  eval "$(xdotool getwindowgeometry --shell "$win")"
}
