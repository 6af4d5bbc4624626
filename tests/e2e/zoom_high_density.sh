#!/usr/bin/env bash
# The real program on a screen of scale 2: zooming a page to the maximum, where
# the exact image would pass the page server's pixel budget, draws without an
# error, and zooming back shows the page fitted and drawn.
#   zoom_high_density.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 2800x2000 "$0" "$@"
e2e_init "$1" "$2"
export GDK_SCALE=2
# A window of 1000 × 800 logical pixels (2000 × 1600 on this screen).
mkdir -p "$XDG_CONFIG_HOME/velnoPDF"
printf '{"width": 1000, "height": 800, "maximized": false}' >"$XDG_CONFIG_HOME/velnoPDF/window_state.json"

e2e_open_sample
e2e_page_drawn "$PDF" 1
xdotool windowfocus --sync "$WIN" 2>/dev/null || xdotool windowfocus "$WIN"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
# Thirteen steps of 1.15 reach the maximum of six times the fitted size.
for _ in $(seq 1 13); do xdotool key ctrl+equal; sleep 0.15; done
# Back to the fitted size: a failed drawing at the maximum would have left its
# message box over the page.
sleep 1
xdotool key ctrl+0
e2e_page_drawn "$PDF" 1 60
echo "ok: zoomed to the maximum at scale 2 and back without an error"
