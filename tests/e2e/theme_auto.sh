#!/usr/bin/env bash
# The real program under a virtual X display on a light desktop: Settings →
# Theme Settings, "Dark Mode" turns the page dark, then "System / Auto" gives
# the light page again (the page's colour scheme is the desktop's once more,
# not the dark one the program had asked for).
#   theme_auto.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
export LANGUAGE=en LANG=C.UTF-8
# The desktop prefers light.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-application-prefer-dark-theme=false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"

e2e_start
e2e_wait_message '\{"kind":"debug-ready"'
e2e_window '^velnoPDF v0\.6\.6$'

# The grey of the empty view area half way down the window's left edge.
view_grey() {
  import -window root -crop "1x1+$((X + 6))+$((Y + HEIGHT / 2))" +repage -colorspace gray -depth 8 \
    -format '%[fx:int(255*p{0,0})]' info: 2>/dev/null
}
# Waits up to 20 s for the view to look light ("light") or dark.
view_turns() {
  local want=$1 grey="" i
  for i in $(seq 1 100); do
    grey=$(view_grey)
    if [ -n "$grey" ]; then
      [ "$want" = light ] && [ "$grey" -gt 170 ] && return 0
      [ "$want" = dark ] && [ "$grey" -lt 100 ] && return 0
    fi
    sleep 0.2
  done
  fail "the page did not turn $want (the view's grey is ${grey:-unreadable}, see $E2E_WORK/text.png)"
}
view_turns light

settings_shown() { e2e_find_text Dark && dark_at=$E2E_AT; }
dark_at=""
e2e_menu settings_shown Right Right Down Down Return || fail "Settings → Theme Settings showed no theme dialog"
e2e_click "$dark_at"
e2e_wait_message '\{"kind":"set-native-theme","payload":\{"dark":true,"theme":"dark"\}\}' 10
xdotool key --clearmodifiers Escape
view_turns dark

auto_shown() { e2e_find_text Auto && auto_at=$E2E_AT; }
auto_at=""
e2e_menu auto_shown Right Right Down Down Return || fail "the theme dialog shows no Auto choice"
e2e_click "$auto_at"
# The page reads the desktop's light preference again and says so.
e2e_wait_message '\{"kind":"set-native-theme","payload":\{"dark":false,"theme":"auto"\}\}' 10
xdotool key --clearmodifiers Escape
view_turns light

e2e_close
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS after closing the window"
echo "ok: Dark Mode turned the page dark, System / Auto gave the light page of the light desktop"
