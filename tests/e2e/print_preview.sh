#!/usr/bin/env bash
# The real program under a virtual X display with the private CUPS server:
# File → Print (B/W) on a queue whose default orientation is landscape (its
# paper facts arrive turned). The preview, read off the screen, shows the
# sheet the job prints: with Auto and with Portrait an upright A4 sheet
# labelled A4(210mm×297mm) for the upright page, with Landscape a turned one
# labelled A4(297mm×210mm); in black and white not one coloured pixel of the
# page's red and blue shapes is left. OK with Auto prints an upright A4 sheet:
# the queue sends its jobs through CUPS's pdftopdf, which would turn a job
# that does not state its orientation.
#   print_preview.sh <build folder> <work folder>
# Needs CUPS_SERVER, CUPS_SERVERROOT and VELNO_CUPS_OUT (the queues' output
# folder) from the ctest fixture velno_cups; without the server it skips (77).
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_need_cups
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export LANGUAGE=en LANG=C.UTF-8
queue=velno-turned
out="$VELNO_CUPS_OUT/$queue.pdf"
: >"$out"
# The black-and-white printer chosen before: the queue whose default is landscape.
mkdir -p "$XDG_CONFIG_HOME/velnoPDF"
printf '{\n  "bw": {\n    "printer_name": "%s",\n    "devmode_b64": ""\n  },\n  "color": null\n}' "$queue" \
  >"$XDG_CONFIG_HOME/velnoPDF/print_profiles.json"

e2e_open_sample
e2e_page_drawn "$PDF" 1
print_window_shown() { xdotool search --name '^velnoPDF — Print Preview$' >/dev/null 2>&1; }
e2e_menu print_window_shown Down Down Return || fail "File → Print (B/W) opened no print window"
e2e_window '^velnoPDF — Print Preview$'
e2e_wait_message '\{"kind":"printers-request","payload":\{"mode":"bw"\}\}'

# The paper on screen: the box of the preview's pink paper outline ("w h x y",
# window coordinates), and inside it the share of strongly coloured pixels.
sheet=""
read_sheet() {
  local shot="$E2E_WORK/preview.png"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot" 2>/dev/null || return 1
  sheet=$(convert "$shot" -fuzz 12% -fill black +opaque 'rgb(255,64,160)' -fill white -opaque 'rgb(255,64,160)' \
    -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+')
  local w h
  read -r w h _ <<<"$sheet"
  [ -n "$w" ] && [ "$w" -gt 60 ] && [ "$h" -gt 60 ]
}
# Share of pixels inside the paper (its outline left out) whose saturation is
# above a half: the page's red and blue shapes in colour, none in grey.
coloured_share() {
  local w h x y
  read -r w h x y <<<"$sheet"
  convert "$E2E_WORK/preview.png" -crop "$((w - 16))x$((h - 16))+$((x + 8))+$((y + 8))" +repage \
    -colorspace HSL -channel G -separate +channel -threshold 50% -format '%[fx:mean]' info:
}
# The paper label under the caption, read with tesseract from the top of the preview.
paper_label() {
  local w h x y
  read -r w h x y <<<"$sheet"
  convert "$E2E_WORK/preview.png" -crop "$((WIDTH - x + 40))x60+$((x - 40))+$((y > 70 ? y - 70 : 0))" +repage \
    -resize 300% -colorspace gray "$E2E_WORK/label.png" 2>/dev/null
  OMP_THREAD_LIMIT=1 tesseract "$E2E_WORK/label.png" - --psm 6 2>/dev/null | tr -d ' \n'
}
# Waits until the sheet is upright ("portrait") or turned, with its label.
expect_sheet() {
  local want=$1 label="" shape="" i
  for i in $(seq 1 50); do
    if read_sheet; then
      read -r w h _ <<<"$sheet"
      shape=$(awk -v w="$w" -v h="$h" 'BEGIN { a = w / h; print (a > 0.66 && a < 0.76) ? "portrait" : (a > 1.32 && a < 1.51) ? "landscape" : a }')
      label=$(paper_label)
      if [ "$shape" = "$want" ]; then
        [ "$want" = portrait ] && [[ $label == *210mm*297mm* ]] && return 0
        [ "$want" = landscape ] && [[ $label == *297mm*210mm* ]] && return 0
      fi
    fi
    sleep 0.2
  done
  fail "the preview shows a ${shape:-missing} sheet labelled '$label', not a $want A4 sheet (see $E2E_WORK/preview.png)"
}
choose() {
  e2e_find_text "$1" || fail "the print window shows no '$1' choice"
  e2e_click "$E2E_AT"
}

expect_sheet portrait  # Auto, an upright page
share=$(coloured_share)
awk -v s="$share" 'BEGIN { exit !(s < 0.001) }' ||
  fail "the black-and-white preview is in colour: ${share} of the sheet is coloured (see $E2E_WORK/preview.png)"
choose Landscape
expect_sheet landscape
choose Portrait
expect_sheet portrait

# OK ("Print...", under the settings column): the job prints the sheet the preview shows.
for _ in $(seq 1 20); do
  xdotool mousemove $((X + 262)) $((Y + 578)) click 1
  grep -qE '^\[webview\] \{"kind":"print",' "$E2E_WORK/stderr.log" && break
  sleep 0.5
done
e2e_wait_message '\{"kind":"print","payload":\{.*"orientation":"portrait".*"printer":"velno-turned"' 20
for _ in $(seq 1 300); do
  [ -s "$out" ] && pdfinfo "$out" >/dev/null 2>&1 && break
  sleep 0.1
done
[ -s "$out" ] || fail "no output from the queue $queue"
pdfinfo "$out" | grep -qE '^Page size: +595\.2[0-9]* x 841\.8[0-9]* pts' || fail "the job did not print upright A4: $(pdfinfo "$out")"
pdfinfo "$out" | grep -qE '^Page rot: +0$' || fail "the queue turned the job: $(pdfinfo "$out")"
echo "ok: the preview showed the sheets the job prints (upright and turned A4, labelled alike), grey in black and white"
