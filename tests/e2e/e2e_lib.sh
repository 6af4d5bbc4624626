# Shared steps of the end-to-end tests: the real program under a virtual X
# display, its page messages read from the debug echo on standard error.
# Source it from a test script:  . "$(dirname "$0")/e2e_lib.sh"
#
#   e2e_display SIZE "$0" "$@"   without a display, runs the script again under a virtual
#                                X display of SIZE (e.g. 1280x900) with a number of its own
#   e2e_init BUILD_DIR WORK      private home and settings, tools found in BUILD_DIR
#   e2e_need_cups                skips the test (77) without the private CUPS server of the
#                                ctest fixture velno_cups; clears LPDEST and PRINTER
#   e2e_locale NAME              the program runs in the desktop locale NAME (ja_JP.UTF-8,
#                                en_US.UTF-8) that the ctest fixture velno_locales built into
#                                BUILD_DIR/locales, its interface in that language, with the
#                                input method GTK picks for it (after e2e_init)
#   e2e_start ARGS...            starts build/velnopdf ARGS... (pid in E2E_PID)
#   e2e_open_sample [PAGES]      writes the sample document (large shapes and words,
#                                PAGES pages, default 1) to $PDF, starts the program on it,
#                                waits for its first "page-changed" and its window
#   e2e_open_copy FILE           copies the document FILE into the work folder ($PDF), starts
#                                the program on the copy, waits as e2e_open_sample does
#   e2e_timed_start WHAT ARGS... starts the program on ARGS (the sample document first, as
#                                e2e_open_sample writes it) and waits for its first page on the
#                                screen; sets E2E_SHOWN_MS (from the launch to the page's red
#                                square on the screen) and E2E_PEAK_KIB (the program's peak
#                                resident memory then); fails naming WHAT when no page shows
#                                within 60 s or the program grows past 2 GiB first
#   e2e_odd_file KIND PATH       puts at PATH, a window_state.json or print_profiles.json, what
#                                a damaged disk or another program may leave there: KIND brackets
#                                (100 MB of "["), over_limit (a valid file padded with spaces to
#                                64 KiB + 1), fifo, dev_zero (a link to /dev/zero) or directory
#   e2e_wait_message REGEX [S]   waits up to S seconds (default 30) for an echoed
#                                page message matching REGEX (after "[webview] ")
#   e2e_wait_line REGEX S WHAT   waits up to S seconds for a line of standard error
#                                that begins with a match of REGEX; WHAT names it
#   e2e_until S CMD...           runs CMD every 0.1 s until it succeeds (status 0) or
#                                S seconds have passed (status 1)
#   e2e_window TITLE_REGEX       waits for the window and sets WIN, X, Y, WIDTH, HEIGHT
#   e2e_page_drawn PDF PAGE [S]  waits up to S seconds (default 20) until the view shows
#                                that page of PDF, drawn:
#                                the page box found on screen has the page's aspect and
#                                matches an independent rendering (pdftoppm) of it
#   e2e_toolbar_buttons          sets E2E_BUTTONS: the centre "x,y" (screen coordinates) of
#                                each framed toolbar control the screen shows, left to right
#   e2e_search WORD              opens the search panel (the toolbar's last control), types WORD
#                                and waits up to 15 s for a match highlighted over the page;
#                                status 1 when none shows (E2E_BUTTONS set as above)
#   e2e_rotate_button            sets E2E_AT to the centre "x,y" of the toolbar's rotate-right
#                                button on the screen
#   e2e_menu CHECK KEYS...       opens the menu bar (F10) and presses KEYS (xdotool key names),
#                                until the function CHECK succeeds (tries three times,
#                                8 s each: a busy machine may lose the focus or a key)
#   e2e_context_menu CHECK KEYS... the same through the view's context menu (a secondary
#                                click in the middle of the window)
#   e2e_no_gtk_messages          fails when the program's standard error holds a line of
#                                GTK's criticals or warnings
#   e2e_find_text WORD           sets E2E_AT to the centre "x,y" of WORD on the window's
#                                screen, read by tesseract; fails (status 1) when not seen
#   e2e_click X,Y                one primary click there
#   e2e_window_type ID           the type the toolkit gave the window: NORMAL, DIALOG, TOOLTIP …
#   e2e_visible_windows          the program's visible windows (its main window, WIN, among them)
#   e2e_close                    asks the window to close, waits for the exit (status in E2E_STATUS)
#   e2e_type_password PW         types PW into the page's password prompt once it is up;
#                                fails (status 1) when no password was sent
#   e2e_menu_export_png          File → Export as PNG through the menu bar, once
#   e2e_export_png FOLDER        File → Export as PNG into FOLDER, up to the page's request
#   e2e_exported_pages OUT PDF N waits until OUT holds page_0001.png .. page_000N.png and
#                                checks each shows that page of PDF at 300 dpi
#   fail TEXT                    ends the test with TEXT and the program's standard error

fail() {
  echo "FAIL: $*" >&2
  [ -n "${E2E_WORK:-}" ] && [ -f "$E2E_WORK/stderr.log" ] && sed 's/^/  | /' "$E2E_WORK/stderr.log" | tail -40 >&2
  exit 1
}

e2e_need_cups() {
  [ -S "${CUPS_SERVER:-}" ] || { echo "skip: the private CUPS server is not running (it needs root)"; exit 77; }
  unset LPDEST PRINTER
}

e2e_locale() {
  local dir="$E2E_BUILD/locales"
  [ -f "$dir/$1/LC_CTYPE" ] || fail "the locale $1 was not built in $dir (ctest fixture velno_locales)"
  unset LANGUAGE LC_ALL LC_CTYPE LC_MESSAGES GTK_IM_MODULE XMODIFIERS
  export LOCPATH="$dir" LANG="$1"
}

e2e_display() {
  local size=$1
  shift
  [ -n "${DISPLAY:-}" ] && return 0
  # A random first number keeps tests that run side by side off each other's display.
  # -noreset: by default the server resets when its last client leaves, and a
  # client connecting meanwhile fails; the test's own short-lived clients
  # (xdotool, import) may come and go before the program has connected.
  # -r: no key repeats. xdotool presses and releases each key it types; on a
  # busy machine it can be kept waiting between the two past the repeat delay,
  # and the server would type the key again.
  exec xvfb-run -a -n $((100 + RANDOM % 3000)) -s "-noreset -r -screen 0 ${size}x24" dbus-run-session -- "$@"
}

e2e_init() {
  E2E_BUILD=$1 E2E_WORK=$2
  rm -rf "$E2E_WORK" && mkdir -p "$E2E_WORK/home" || fail "cannot make $E2E_WORK"
  export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config" \
    XDG_DATA_HOME="$E2E_WORK/home/.local/share" XDG_CACHE_HOME="$E2E_WORK/home/.cache" \
    PDFIUM_AUTO_CACHE_DIR="$E2E_WORK/home/.cache/pdfium" \
    VELNO_DEBUG_FONTS=1 LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
  E2E_PID=""
  trap 'e2e_cleanup' EXIT
}

e2e_cleanup() {
  [ -n "${E2E_PID:-}" ] && kill "$E2E_PID" 2>/dev/null
  return 0
}

e2e_start() {
  "$E2E_BUILD/velnopdf" "$@" 2>"$E2E_WORK/stderr.log" &
  E2E_PID=$!
}

e2e_open_sample() {
  PDF="$E2E_WORK/sample.pdf"
  "$E2E_BUILD/tests/make_sample_pdf" "$PDF" "${1:-1}" || fail "cannot write the sample document"
  e2e_start "$PDF"
  e2e_wait_message '\{"kind":"page-changed"'
  e2e_window '^velnoPDF — sample\.pdf$'
}

e2e_open_copy() {
  local name
  name=$(basename "$1")
  PDF="$E2E_WORK/$name"
  cp "$1" "$PDF" || fail "cannot copy $1"
  e2e_start "$PDF"
  e2e_wait_message '\{"kind":"page-changed"'
  e2e_window "^velnoPDF — ${name//./\\.}\$"
}

e2e_timed_start() {
  local what=$1 watcher start shown rss
  shift
  # The page's red square, watched from before the launch.
  "$E2E_BUILD/tests/wait_for_colour" 0 0 1280 900 180-245,0-80,0-80 2000 60000 >"$E2E_WORK/shown" &
  watcher=$!
  sleep 0.2
  start=$(date +%s%N)
  e2e_start "$@"
  while kill -0 "$watcher" 2>/dev/null; do
    # A start that grows without end is stopped before it troubles the machine.
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$E2E_PID/status" 2>/dev/null)
    if [ "${rss:-0}" -gt $((2 << 20)) ]; then
      kill "$watcher"
      fail "$what: the program grew to ${rss} KiB before its page showed"
    fi
    sleep 0.05
  done
  wait "$watcher" || fail "$what: no page on the screen within 60 s"
  shown=$(awk '{ print $7 }' "$E2E_WORK/shown")
  E2E_SHOWN_MS=$(((shown - start) / 1000000))
  E2E_PEAK_KIB=$(awk '/^VmHWM:/ { print $2 }' "/proc/$E2E_PID/status")
}

e2e_odd_file() {
  local kind=$1 path=$2 text='{"x": 100, "y": 100, "width": 900, "height": 700}'
  [ "$(basename "$path")" = print_profiles.json ] &&
    text='{"bw": null, "color": {"printer_name": "P", "devmode_b64": "QQ=="}}'
  case $kind in
    brackets)
      [ -f "$E2E_WORK/brackets" ] || head -c $((100 << 20)) /dev/zero | tr '\0' '[' >"$E2E_WORK/brackets"
      ln "$E2E_WORK/brackets" "$path" ;;
    over_limit) { printf '%s' "$text"; head -c $((65536 + 1 - ${#text})) /dev/zero | tr '\0' ' '; } >"$path" ;;
    fifo) mkfifo "$path" ;;
    dev_zero) ln -s /dev/zero "$path" ;;
    directory) mkdir "$path" ;;
    *) fail "no odd file of the kind $kind" ;;
  esac
}

e2e_wait_message() {
  e2e_wait_line "\[webview\] $1" "${2:-30}" "page message $1"
}

e2e_wait_line() {
  local pattern=$1 limit=$2 what=$3 i
  for i in $(seq 1 $((limit * 10))); do
    grep -qaE "^$pattern" "$E2E_WORK/stderr.log" && return 0
    kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended while waiting for $what"
    sleep 0.1
  done
  fail "no $what within ${limit} s"
}

e2e_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

e2e_window() {
  local title=$1 i
  WIN=""
  for i in $(seq 1 100); do
    # The mapped window: GTK also makes unmapped ones of the same title.
    WIN=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    sleep 0.1
  done
  [ -n "$WIN" ] || fail "no window titled $title"
  eval "$(xdotool getwindowgeometry --shell "$WIN")"  # X Y WIDTH HEIGHT
}

# One try of e2e_page_drawn on a fresh screenshot; prints why it does not match.
e2e_page_matches() {
  local pdf=$1 page=$2 shot="$E2E_WORK/screen.png" x y top bg box bw bh bx by want aspect mae
  import -window root "$shot" 2>/dev/null || { echo "no screenshot"; return 1; }
  # The view's background shows at the window's left edge half way down (the
  # fitted page is centred with a margin); walk up from there to the view's top.
  x=$((X + 4)) y=$((Y + HEIGHT / 2))
  read -r top bg < <(convert "$shot" -crop "1x$((y - Y + 1))+${x}+${Y}" +repage -depth 8 txt:- |
    awk -F'[ :,()]+' 'NR > 1 { row[$2] = $3 "," $4 "," $5; last = $2 }
      END { bg = row[last]; top = last; while (top > 0 && row[top - 1] == bg) top--; print top, bg }')
  [ -n "$bg" ] || { echo "cannot read the screen"; return 1; }
  top=$((Y + top))
  # The page box: what is left of the view once its background is trimmed away.
  box=$(convert "$shot" -crop "${WIDTH}x$((Y + HEIGHT - top))+${X}+${top}" +repage \
          -bordercolor "rgb($bg)" -border 1 -fuzz 2% -trim -format '%w %h %X %Y' info: 2>/dev/null)
  read -r bw bh bx by <<<"$box"
  [ -n "$bw" ] && [ "$bw" -gt 50 ] && [ "$bh" -gt 50 ] || { echo "nothing but the view's background"; return 1; }
  bx=$((X + ${bx#+} - 1)) by=$((top + ${by#+} - 1))
  # The page's aspect from the document itself.
  want=$(pdfinfo -f "$page" -l "$page" "$pdf" | awk '/^Page +[0-9]+ size:/ { print $4 / $6; exit }')
  aspect=$(awk -v w="$bw" -v h="$bh" -v a="$want" 'BEGIN { d = w / h - a; print (d < 0 ? -d : d) < 0.02 ? "ok" : w / h }')
  [ "$aspect" = ok ] || { echo "the box at ${bx},${by} is ${bw}x${bh}, not the page's aspect $want"; return 1; }
  convert "$shot" -crop "${bw}x${bh}+${bx}+${by}" +repage "$E2E_WORK/shown.png"
  pdftoppm -f "$page" -l "$page" -singlefile -png -scale-to-x "$bw" -scale-to-y "$bh" "$pdf" "$E2E_WORK/expected"
  mae=$(compare -metric MAE "$E2E_WORK/shown.png" "$E2E_WORK/expected.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
  awk -v m="$mae" 'BEGIN { exit !(m != "" && m < 0.05) }' || { echo "the box differs from the page (MAE ${mae:-?})"; return 1; }
  return 0
}

e2e_page_drawn() {
  local why="" deadline=$((SECONDS + ${3:-20}))
  while :; do
    why=$(e2e_page_matches "$1" "$2") && return 0
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.2
  done
  fail "page $2 of $1 is not shown: $why (see $E2E_WORK/screen.png)"
}

# The toolbar's framed controls share one top border row: the first row near
# the top of the window with the most runs of the frame's grey.
e2e_find_toolbar_buttons() {
  local shot=$E2E_WORK/toolbar.png
  import -window root -crop "${WIDTH}x120+${X}+${Y}" +repage "$shot" 2>/dev/null || return 1
  mapfile -t E2E_BUTTONS < <(convert "$shot" -depth 8 txt:- | awk -F'[,: ()]+' -v ox="$X" -v oy="$Y" '
    function close_run() {
      if (start >= 0 && last - start >= 24) { n[row]++; runs[row] = runs[row] " " int((start + last) / 2) }
      start = -1
    }
    NR > 1 {
      if ($2 != row) { close_run(); row = $2 }
      if ($3 >= 195 && $3 <= 225 && $3 == $4 && $4 == $5) { if (start < 0) start = $1; last = $1 } else close_run()
    }
    END {
      close_run()
      for (y = 0; y <= row; y++) if (n[y] > best) { best = n[y]; top = y }
      split(substr(runs[top], 2), xs, " ")
      for (i = 1; i <= best; i++) printf "%d,%d\n", ox + xs[i], oy + top + 15
    }')
  [ "${#E2E_BUTTONS[@]}" -ge 4 ]
}

e2e_toolbar_buttons() {
  local i
  for i in $(seq 1 30); do
    e2e_find_toolbar_buttons && return 0
    sleep 0.1
  done
  fail "the toolbar's controls were not found (see $E2E_WORK/toolbar.png)"
}

e2e_search() {
  local search toolbar_y view
  e2e_toolbar_buttons
  search=${E2E_BUTTONS[-1]} toolbar_y=${E2E_BUTTONS[-1]#*,}
  view=("$X" "$((toolbar_y + 30))" "$WIDTH" "$((Y + HEIGHT - toolbar_y - 30))")
  xdotool windowfocus "$WIN"
  e2e_click "$search"
  xdotool type --delay 20 "$1"
  # The highlight's yellow over the white page.
  "$E2E_BUILD/tests/wait_for_colour" "${view[@]}" 235-255,200-240,70-135 30 15000 >/dev/null
}

# The colour-print button is the one brightly coloured box near the top-left;
# along a row just under the top edge of the toolbar's boxes every box shows
# its left and right border, and the rotate button is the fourth box after it
# (previous, page box, next, rotate). Prints "x y" of its centre.
e2e_find_rotate_button() {
  local shot=$E2E_WORK/screen.png box bw bh bx by row
  import -window root "$shot" 2>/dev/null || return 1
  box=$(convert "$shot" -crop "200x140+$X+$Y" +repage -colorspace HSL -channel G -separate +channel \
    -threshold 50% -format '%@' info: 2>/dev/null) || return 1
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=$((X + BASH_REMATCH[3])) by=$((Y + BASH_REMATCH[4]))
  [ "$bw" -ge 20 ] && [ "$bh" -ge 20 ] || return 1
  row=$((by + 3))
  convert "$shot" -crop "$((WIDTH - (bx - X) - bw))x1+$((bx + bw + 1))+$row" +repage -colorspace gray -depth 8 txt:- |
    awk -F'[,:() ]+' -v x0=$((bx + bw + 1)) -v y=$((by + bh / 2)) '
      NR > 1 { dark = ($3 + 0) < 235; if (dark && !inrun) { runs++; start[runs] = $1 } inrun = dark }
      END { if (runs < 8) exit 1; printf "%d %d\n", x0 + (start[7] + start[8]) / 2, y }'
}

e2e_rotate_button() {
  local pos=""
  for _ in $(seq 1 50); do
    pos=$(e2e_find_rotate_button) && break
    sleep 0.1
  done
  [ -n "$pos" ] || fail "the toolbar's rotate button was not found on the screen (see $E2E_WORK/screen.png)"
  E2E_AT="${pos% *},${pos#* }"
}

e2e_click() {
  xdotool mousemove "${1%,*}" "${1#*,}" click 1
}

# The type the toolkit gave a window (NORMAL, DIALOG, TOOLTIP, POPUP_MENU …).
e2e_window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.*_NET_WM_WINDOW_TYPE_//p'; }

# The program's visible windows, one id a line. A search that meets a window
# going away (a tooltip, a menu) while it looks at it stops short, so it is
# made again until it lists the main window, which is always there.
e2e_visible_windows() {
  local all=""
  for _ in $(seq 1 20); do
    all=$(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null)
    grep -qx "$WIN" <<<"$all" && break
    sleep 0.05
  done
  echo "$all"
}

# The program's first visible window other than its main window (a chooser,
# a dialog, another window; not a tooltip or a menu, which the pointer or a
# key may bring up beside them); its id in E2E_OTHER.
E2E_OTHER=""
e2e_other_window() {
  local id
  for id in $(e2e_visible_windows); do
    [ "$id" != "$WIN" ] || continue
    case $(e2e_window_type "$id") in NORMAL | DIALOG) E2E_OTHER=$id; return 0 ;; esac
  done
  return 1
}

e2e_menu() { e2e_menu_through e2e_open_menu_bar "$@"; }
e2e_context_menu() { e2e_menu_through e2e_open_context_menu "$@"; }
e2e_open_menu_bar() {
  xdotool windowfocus --sync "$WIN" 2>/dev/null
  sleep 0.3
  xdotool key --clearmodifiers F10
}
e2e_open_context_menu() { xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3; }

e2e_menu_through() {
  local open=$1 check=$2 i until
  shift 2
  for i in 1 2 3; do
    "$open"
    sleep 0.3
    xdotool key --clearmodifiers --delay 150 "$@"
    until=$((SECONDS + 8))
    while [ "$SECONDS" -lt "$until" ]; do
      "$check" && return 0
      sleep 0.1
    done
    xdotool key --clearmodifiers Escape Escape
  done
  return 1
}

e2e_find_text() {
  local shot="$E2E_WORK/text.png"
  E2E_AT=""
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -resize 200% -colorspace gray "$shot" \
    2>/dev/null || return 1
  # tesseract's TSV rows: level page block par line word left top width height conf text
  # Sparse text: words on buttons and in dialogs stand alone.
  E2E_AT=$(OMP_THREAD_LIMIT=1 tesseract "$shot" - --psm 11 tsv 2>/dev/null |
    awk -F'\t' -v w="$1" -v ox="$X" -v oy="$Y" '$12 == w { printf "%d,%d", ox + ($7 + $9 / 2) / 2, oy + ($8 + $10 / 2) / 2; exit }')
  [ -n "$E2E_AT" ]
}

e2e_no_gtk_messages() {
  local found
  found=$(grep -aE 'Gtk-(CRITICAL|WARNING)' "$E2E_WORK/stderr.log" | head -5)
  [ -z "$found" ] || fail "GTK complained on standard error: $found"
}

e2e_close() {
  local i
  "$E2E_BUILD/tests/close_window" "$WIN" || fail "could not send the close request"
  for i in $(seq 1 100); do kill -0 "$E2E_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$E2E_PID" 2>/dev/null && fail "the program did not end after the close request"
  wait "$E2E_PID"; E2E_STATUS=$?
  E2E_PID=""
}

e2e_focus() { xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.3; }
e2e_seen() { grep -qE "^\[webview\] $1" "$E2E_WORK/stderr.log"; }

# The program's visible windows other than its main window: the chooser.
E2E_CHOOSER=""
e2e_chooser_shown() { e2e_other_window && E2E_CHOOSER=$E2E_OTHER; }

# File → Export as PNG through the menu bar, once: a click on the view's
# background gives the page the keyboard; the bar opens with F10, and Up walks
# the File menu from Exit (Open in the default viewer, then Export as PNG).
e2e_menu_export_png() {
  e2e_focus "$WIN"
  xdotool mousemove $((X + 20)) $((Y + HEIGHT / 2)) click 1
  sleep 0.3
  xdotool key --clearmodifiers F10
  sleep 0.3
  xdotool key --clearmodifiers --delay 150 Up Up Up Return
}

# File → Export as PNG, the folder TARGET chosen in the folder chooser, OK;
# waits for the page's export request.
e2e_export_png() {
  local target=$1 keys
  # The dialog opens with its first control, the folder button, focused, and
  # Space presses it. Again while no chooser appeared (a busy machine may lose
  # the focus or a key); a dialog opened again has itself focused, and Tab
  # reaches the button.
  keys=space
  for _ in 1 2 3; do
    e2e_menu_export_png
    sleep 1
    xdotool key --clearmodifiers $keys
    keys="Tab space"
    for _ in $(seq 1 80); do e2e_chooser_shown && break; sleep 0.1; done
    e2e_chooser_shown && break
    xdotool key --clearmodifiers Escape Escape
  done
  e2e_chooser_shown || fail "File → Export as PNG and the dialog's folder button showed no folder chooser"
  e2e_seen '\{"kind":"export-images-pick-dir"' || fail "the folder button posted no export-images-pick-dir"

  # The folder typed into the chooser's location field; Return chooses it.
  for _ in 1 2 3; do
    e2e_focus "$E2E_CHOOSER"
    xdotool key --clearmodifiers ctrl+l
    sleep 0.3
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$target/"
    sleep 0.5
    xdotool key --clearmodifiers Return
    for _ in $(seq 1 30); do e2e_chooser_shown || break; sleep 0.1; done
    e2e_chooser_shown || break
  done
  e2e_chooser_shown && fail "the folder chooser stayed open"

  # Back in the dialog, the folder button has the focus still: nine Tabs reach OK
  # (folder name, the page choice, from, to, the colour choice, resolution,
  # compression, Cancel, OK).
  e2e_focus "$WIN"
  xdotool key --clearmodifiers --delay 100 Tab Tab Tab Tab Tab Tab Tab Tab Tab space
  e2e_wait_message '\{"kind":"export-images"' 20
}

e2e_passwords_sent() { grep -c '^\[webview\] {"kind":"pdf-password","payload":{"password":"<hidden>"}}' "$E2E_WORK/stderr.log"; }

# The prompt is up: a modal box in the middle of the view, which dims the
# page behind it.
e2e_prompt_up() {
  local shot="$E2E_WORK/prompt.png" corner middle
  import -window root "$shot" 2>/dev/null || return 1
  corner=$(convert "$shot" -format "%[fx:int(255*p{$((X + 10)),$((Y + HEIGHT - 10))}.intensity)]" info:)
  middle=$(convert "$shot" -format "%[fx:int(255*p{$((X + WIDTH / 2)),$((Y + HEIGHT / 2))}.intensity)]" info:)
  [ "$corner" -lt 215 ] && [ "$middle" -ge 250 ]
}

# Types into the prompt: a click on the dimmed page focuses the modal box, Tab
# its field, Ctrl+A selects what an earlier try left there; Return sends the
# password, which the echo shows hidden. A busy machine may lose the first
# keys, so while the prompt stays up without a password sent, try again.
e2e_type_password() {
  local before i try
  before=$(e2e_passwords_sent)
  for try in $(seq 1 5); do
    for i in $(seq 1 150); do e2e_prompt_up && break; sleep 0.1; done
    e2e_prompt_up || return 1
    xdotool windowfocus "$WIN" 2>/dev/null
    xdotool mousemove $((X + 10)) $((Y + HEIGHT - 10)) click 1
    sleep 0.2
    xdotool key Tab
    xdotool key ctrl+a
    xdotool type --delay 30 "$1"
    xdotool key Return
    for i in $(seq 1 50); do
      if [ "$(e2e_passwords_sent)" -gt "$before" ]; then sleep 0.5; return 0; fi
      sleep 0.1
    done
  done
  return 1
}

e2e_exported_pages() {
  local out=$1 pdf=$2 count=$3 page file missing mae
  for _ in $(seq 1 300); do
    missing=0
    for page in $(seq 1 "$count"); do [ -f "$(printf '%s/page_%04d.png' "$out" "$page")" ] || missing=1; done
    [ "$missing" = 0 ] && break
    kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended during the export"
    sleep 0.1
  done
  [ "$missing" = 0 ] || fail "the exported files did not appear in $out"
  for page in $(seq 1 "$count"); do
    file=$(printf '%s/page_%04d.png' "$out" "$page")
    pdftoppm -f "$page" -l "$page" -singlefile -png -r 300 "$pdf" "$E2E_WORK/expected"
    mae=$(compare -metric MAE -alpha off "$file" "$E2E_WORK/expected.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
    awk -v m="$mae" 'BEGIN { exit !(m != "" && m < 0.02) }' || fail "$file does not show page $page (MAE ${mae:-?})"
  done
}
