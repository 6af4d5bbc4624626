#!/usr/bin/env bash
# How exactly the viewer shows a page, fitted and zoomed, on a virtual X display:
#   sharpness.sh <velnopdf> [file.pdf] [page]
# For each of WebKit's compositing as the program chooses it (off where GL is
# Mesa's software renderer, as on this display) and forced on, on a screen of
# scale 1 and of scale 2, the program opens the document (the GnuTLS manual,
# Debian's gnutls-doc, unless one is given) in a window of 960 × 720, the page
# (30 unless given) is typed into the page field, and at the fit, two zoom
# steps (Ctrl+=, × 1.3225) and five (× 2.01), each once the view has
# stayed still for 0.5 s, bench-page-sharpness compares what the view shows
# with the page server's image of the size the page asks for (screen/server:
# 0 when the browser shows it pixel for pixel) and with pdftoppm's rendering
# of that size (screen/pdftoppm; server/pdftoppm is the page server's own
# difference from it over the same part of the page). Mean absolute errors, 0
# to 1, as ImageMagick's compare -metric MAE gives them.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
viewer=$(realpath "$1") document=${2:-/usr/share/doc/gnutls-doc/gnutls.pdf} page=${3:-30}
build=$(dirname "$viewer")
for tool in "$build/bench-screen-change" "$build/bench-page-sharpness"; do
  [ -x "$tool" ] || { echo "sharpness.sh: no $tool (build it with cmake --build build)" >&2; exit 2; }
done
[ -f "$document" ] || { echo "sharpness.sh: no $document (Debian's gnutls-doc)" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-noreset -r -screen 0 2200x1700x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
started=""
trap '[ -n "$started" ] && kill "$started" 2>/dev/null; rm -rf "$work"' EXIT
pdf="$work/$(basename "$document")"
cp "$document" "$pdf"
# shellcheck source=../common/processes.sh
. "$here/../common/processes.sh"
E2E_WORK=$work
# shellcheck source=../../tests/e2e/e2e_lib.sh
. "$here/../../tests/e2e/e2e_lib.sh"

# measure <mode> <scale>: one start of the program, its page measured fitted and zoomed.
measure() {
  local mode=$1 scale=$2 home="$work/home.$1.$2" win="" region="" previous="" steps
  mkdir -p "$home/.config/velnoPDF"
  printf '{"width": 960, "height": 720, "maximized": false}' >"$home/.config/velnoPDF/window_state.json"
  (
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_CACHE_HOME="$home/.cache" PDFIUM_AUTO_CACHE_DIR="$home/.cache/pdfium" LIBGL_ALWAYS_SOFTWARE=1 \
      LANGUAGE=en VELNO_DEBUG_FONTS=1 GDK_SCALE="$scale"
    unset WEBKIT_DISABLE_COMPOSITING_MODE WEBKIT_FORCE_COMPOSITING_MODE
    [ "$mode" = on ] && export WEBKIT_FORCE_COMPOSITING_MODE=1
    exec "$viewer" "$pdf" 2>"$work/velno.log"
  ) &
  started=$!
  for _ in $(seq 1 300); do
    win=$(xdotool search --onlyvisible --pid "$started" 2>/dev/null | head -1)
    [ -n "$win" ] && grep -qa '"kind":"page-changed"' "$work/velno.log" && break
    sleep 0.05
  done
  [ -n "$win" ] || { echo "sharpness.sh: no window" >&2; exit 1; }
  WIN=$win
  eval "$(xdotool getwindowgeometry --shell "$win")"
  e2e_toolbar_buttons
  # The page typed into the page field (print, previous, the field, next, ...),
  # the window watched until it is still; then the view is found in it.
  xdotool windowfocus --sync "$win" 2>/dev/null
  e2e_click "${E2E_BUTTONS[2]}"
  xdotool key ctrl+a
  xdotool type --delay 20 "$page"
  xdotool mousemove "$((X + WIDTH - 1))" "$((Y + HEIGHT - 1))"
  "$build/bench-screen-change" key Return "$X" "$Y" "$WIDTH" "$HEIGHT" 500 10000 >/dev/null
  for _ in $(seq 1 100); do
    region=$("$build/bench-screen-change" view "$X" "$Y" "$WIDTH" "$HEIGHT" 2>/dev/null)
    [ -n "$region" ] && [ "$region" = "$previous" ] && break
    previous=$region
    sleep 0.1
  done
  [ -n "$region" ] || { echo "sharpness.sh: no document view in the window" >&2; exit 1; }
  steps=0
  for want in 0 2 5; do
    while [ "$steps" -lt "$want" ]; do
      # shellcheck disable=SC2086
      "$build/bench-screen-change" key Control_L+equal $region 500 10000 >/dev/null
      steps=$((steps + 1))
    done
    # shellcheck disable=SC2086
    printf '%-36s %s\n' "compositing $mode, scale $scale, zoom steps $want:" \
      "$("$build/bench-page-sharpness" "$pdf" "$page" "$want" "$scale" $region)"
  done
  stop_tree "$started"
  started=""
}

echo "page $page of $(basename "$document"), a window of 960 x 720:"
for scale in 1 2; do
  for mode in chosen on; do measure "$mode" "$scale"; done
done
