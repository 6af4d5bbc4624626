#!/usr/bin/env bash
# The viewer beside Evince, GNOME's document viewer, on the same manual in the
# same runs, timed on the screen under a virtual X display:
#   viewer_speed.sh <velnopdf> [runs] [file.pdf]
# Each run starts velnoPDF with WebKit's compositing as the program chooses
# (off where GL is Mesa's software renderer, as on this display), velnoPDF
# with it off (WEBKIT_DISABLE_COMPOSITING_MODE=1) and Evince, in an order that
# turns from run to run, each on the GnuTLS manual (Debian's gnutls-doc, 790
# pages) or the file given, and, for its launch alone, the start-up
# benchmark's floor (a bare WebKitGTK window painting one line of text where
# velnoPDF shows the page) in both modes; it times in each start:
#   - launch to the first page on screen: from starting the process to the last
#     change of the window's document view before it stays still for 1.5 s;
#   - page turns: velnoPDF's Next button clicked (the pointer resting on it
#     first, as a hand's does), Evince's next-page key (n), five times, each
#     from the input (the press) to the first and to the last change of the
#     view before it stays still for 0.5 s;
#   - typed jumps to far pages: the page number typed into the page field
#     (velnoPDF's, or Evince's after Ctrl+L), then Return, timed from Return;
#     every jump goes to a page that start has not shown.
# bench-screen-change sends each input through XTest and reads the view every
# 2 ms. After the launch and at the end of each start, the resident and
# proportional memory of the program's processes (the process and every
# process under it: for velnoPDF the browser's web and network processes and
# the page helpers) is summed. One start of each is made first and not
# counted; it also finds the view and the controls. Prints every start, then
# the medians, the ratios to Evince's and the machine's load averages before
# and after.
# Evince is installed from evince.lock beside this script when it is missing
# (as root, or with sudo); velnoPDF itself never uses it. Evince's settings
# (GLib's key-file backend in the run's private home) show no side pane and
# fit the page to the window, as velnoPDF does; Evince keeps to one process a
# D-Bus session, so each start ends before the next begins, all under one
# session of the script's own.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
viewer=$(realpath "$1") runs=${2:-10} document=${3:-/usr/share/doc/gnutls-doc/gnutls.pdf}
screen="$(dirname "$viewer")/bench-screen-change" floor="$(dirname "$viewer")/bench-startup-floor"
for tool in "$screen" "$floor"; do
  [ -x "$tool" ] || { echo "viewer_speed.sh: no $tool (build it with cmake --build build)" >&2; exit 2; }
done
[ -f "$document" ] || { echo "viewer_speed.sh: no $document (Debian's gnutls-doc)" >&2; exit 2; }

if ! command -v evince >/dev/null 2>&1; then
  sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  mapfile -t pinned < <(grep -vE '^\s*(#|$)' "$here/evince.lock")
  echo "viewer_speed.sh: installing Evince from $here/evince.lock"
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 update -qq
  sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${pinned[@]}" >/dev/null ||
    { echo "viewer_speed.sh: the pinned Evince could not be installed" >&2; exit 2; }
fi

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-noreset -r -screen 0 1280x900x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
started=""
trap '[ -n "$started" ] && kill "$started" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" PDFIUM_AUTO_CACHE_DIR="$work/home/.cache/pdfium" LIBGL_ALWAYS_SOFTWARE=1 \
  LANGUAGE=en
unset VELNO_DEBUG_FONTS VELNO_STARTUP_TRACE VELNO_PDFIUM_DLL WEBKIT_DISABLE_COMPOSITING_MODE
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
cat >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" <<'EOF'
[org/gnome/evince/default]
show-sidebar=false
sizing-mode='fit-page'
EOF
pdf="$work/$(basename "$document")"
cp "$document" "$pdf"
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 40 ] || { echo "viewer_speed.sh: $document has fewer than 40 pages" >&2; exit 2; }
turns=5 jumps_per_start=3
kinds=(velno_on velno_off evince floor_on floor_off)
title() {
  case $1 in
    velno_on) echo "velnoPDF, own compositing" ;;
    velno_off) echo "velnoPDF, compositing off" ;;
    floor_on) echo "bare WebKitGTK, compositing on" ;;
    floor_off) echo "bare WebKitGTK, compositing off" ;;
    evince) echo "Evince $(dpkg-query -W -f='${Version}' evince 2>/dev/null)" ;;
  esac
}

# start_kind <kind>: starts it on the document; its process id in $started.
start_kind() {
  (
    export GSETTINGS_BACKEND=keyfile
    case $1 in
      velno_on) VELNO_STARTUP_TRACE=1 exec "$viewer" "$pdf" 2>"$work/velno.log" ;;
      velno_off) VELNO_STARTUP_TRACE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 exec "$viewer" "$pdf" 2>"$work/velno.log" ;;
      evince) exec evince "$pdf" 2>>"$work/evince.log" ;;
      floor_on) exec "$floor" "${floor_line[@]}" 2>/dev/null ;;
      floor_off) WEBKIT_DISABLE_COMPOSITING_MODE=1 exec "$floor" "${floor_line[@]}" 2>/dev/null ;;
    esac
  ) &
  started=$!
}

# shellcheck source=../common/processes.sh
. "$here/../common/processes.sh"
# stop_kind: ends the started program and every process under it.
stop_kind() {
  stop_tree "$started"
  started=""
}

# memory_mb: "<resident MB> <proportional MB>" of the started program's processes.
memory_mb() {
  local pid rss=0 pss=0 r p
  for pid in "$started" $(descendants "$started"); do
    read -r r p < <(awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { print r + 0, p + 0 }' \
      "/proc/$pid/smaps_rollup" 2>/dev/null || echo "0 0")
    rss=$((rss + r)) pss=$((pss + p))
  done
  awk -v r="$rss" -v p="$pss" 'BEGIN { printf "%.1f %.1f\n", r / 1024, p / 1024 }'
}

now_ns() { local t=${EPOCHREALTIME/./}; echo "${t}000"; }

# the_window <pid>: waits for the program's mapped window; its geometry in X Y WIDTH HEIGHT.
the_window() {
  local win=""
  for _ in $(seq 1 300); do
    win=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.05
  done
  [ -n "$win" ] || { echo "viewer_speed.sh: no window of $(title "$kind")" >&2; exit 1; }
  WIN=$win
  eval "$(xdotool getwindowgeometry --shell "$win")"
}

# locate <kind>: a start not counted, which finds the view and, for velnoPDF,
# the Next button and the page field (the toolbar's controls framed in grey:
# print, previous, page field, next, ...).
declare -A view_of next_of field_of
locate() {
  local kind=$1 box="" previous="" same=0
  start_kind "$kind"
  the_window "$started"
  # The view as it stays for 1.5 s: before the page's first frame the whole
  # page area below the menus may be of one colour, toolbar and all, for
  # longer than a read or two.
  for _ in $(seq 1 300); do
    box=$("$screen" view "$X" "$Y" "$WIDTH" "$HEIGHT" 2>/dev/null)
    if [ -n "$box" ] && [ "$box" = "$previous" ]; then
      same=$((same + 1))
      [ "$same" -ge 15 ] && break
    else
      same=0
    fi
    previous=$box
    sleep 0.1
  done
  [ -n "$box" ] || { echo "viewer_speed.sh: no document view found in $(title "$kind")'s window" >&2; exit 1; }
  # Left of the scroll bar's place and inside the frame, so that neither an
  # overlay scroll bar's fading nor the window's edge is timed.
  read -r bx by bw bh <<<"$box"
  view_of[$kind]="$((bx + 2)) $((by + 2)) $((bw - 24)) $((bh - 4))"
  if [ "$kind" != evince ]; then
    E2E_WORK=$work
    # shellcheck source=../../tests/e2e/e2e_lib.sh
    . "$here/../../tests/e2e/e2e_lib.sh"
    e2e_toolbar_buttons
    field_of[$kind]=${E2E_BUTTONS[2]/,/ } next_of[$kind]=${E2E_BUTTONS[3]/,/ }
  fi
  stop_kind
}

# one_start <kind> <start>: one start timed; its figures in $work/<kind>.<start>.
declare -A jumps_done
one_start() {
  local kind=$1 n=$2 out="$work/$1.$2" t0 poller region
  read -r -a region <<<"${view_of[$kind]}"
  rm -f "$work/ready"
  "$screen" launch "${region[@]}" 1500 20000 "$work/ready" >"$out.launch" &
  poller=$!
  until [ -e "$work/ready" ]; do kill -0 "$poller" 2>/dev/null || break; sleep 0.005; done
  t0=$(now_ns)
  start_kind "$kind"
  wait "$poller" || { echo "viewer_speed.sh: $(title "$kind") showed nothing within 20 s" >&2; exit 1; }
  read -r _ last <"$out.launch"
  echo "launch $(((last - t0) / 1000))" >"$out"
  echo "memory_start $(memory_mb)" >>"$out"
  if [[ $kind == floor_* ]]; then
    stop_kind
    return
  fi
  the_window "$started"
  xdotool windowfocus --sync "$WIN" 2>/dev/null
  sleep 0.3
  for _ in $(seq 1 "$turns"); do
    if [ "$kind" = evince ]; then
      echo "turn $("$screen" key n "${region[@]}" 500 10000)" >>"$out"
    else
      echo "turn $("$screen" click ${next_of[$kind]} "${region[@]}" 500 10000)" >>"$out"
    fi
  done
  for _ in $(seq 1 "$jumps_per_start"); do
    # Far pages none of the starts of this kind has shown, in the last third.
    local done=${jumps_done[$kind]:-0} target
    target=$((pages - pages / 3 + (done * 37) % (pages / 3)))
    jumps_done[$kind]=$((done + 1))
    if [ "$kind" = evince ]; then
      xdotool key ctrl+l
    else
      xdotool mousemove ${field_of[$kind]} click 1
      xdotool key ctrl+a
    fi
    xdotool type --delay 20 "$target"
    xdotool mousemove 1279 899
    sleep 0.4
    echo "jump $("$screen" key Return "${region[@]}" 500 10000)" >>"$out"
  done
  echo "memory_end $(memory_mb)" >>"$out"
  stop_kind
  [ "$kind" != evince ] && split_steps "$out"
}

# split_steps <figures>: for velnoPDF's turns and jumps, where the time went,
# from the program's time marks (VELNO_STARTUP_TRACE=1: the browser's
# requests of the page server and their answers): "page" from the input to
# the page's first request of a page route, "native" from there to the last
# answer of an image route (the page helper's drawing and everything around
# it), "browser" from that answer to the last change on screen (the answer's
# way to the page, its decoding and painting). An input whose page was drawn
# ahead makes no request: all of it is the page's and the browser's.
split_steps() {
  awk '
    FNR == NR { if ($1 == "turn" || $1 == "jump") { n++; kind[n] = $1; at[n] = $4; end[n] = $4 + $3 * 1e6 } next }
    $1 == "[startup]" && index($4, "velno://localhost/pdfium/") == 1 { t[++m] = $2; what[m] = $3; uri[m] = $4 }
    END {
      for (i = 1; i <= n; i++) {
        asked = 0; answered = 0
        for (j = 1; j <= m; j++) {
          if (t[j] < at[i] || t[j] > end[i]) continue
          if (what[j] == "request" && !asked) asked = t[j]
          if (what[j] == "answered" && uri[j] ~ /page(\.fit)?\.png/) answered = t[j]
        }
        if (asked && answered) printf "split_%s %.1f %.1f %.1f\n", kind[i], (asked - at[i]) / 1e6, (answered - asked) / 1e6, (end[i] - answered) / 1e6
        else printf "split_%s %.1f 0 0\n", kind[i], (end[i] - at[i]) / 1e6
      }
    }' "$1" "$work/velno.log" >>"$1"
}

ms() { awk -v us="$1" 'BEGIN { printf "%.0f", us / 1000 }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { if (NR == 0) { print "-"; exit } m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m }'; }
# field <kind> <name> <column>: every start's values of a figure.
field() { for n in $(seq 1 "$runs"); do awk -v f="$2" -v c="$3" '$1 == f { print $c }' "$work/$1.$n"; done; }
load_averages() { cut -d' ' -f1-3 /proc/loadavg; }

for kind in velno_on velno_off evince; do locate "$kind"; done
# The floor's window is the program's (800 × 600 at the display's corner); its
# line stands a little below the top of the program's page.
view_of[floor_on]=${view_of[velno_on]} view_of[floor_off]=${view_of[velno_on]}
read -r fx fy _ <<<"${view_of[velno_on]}"
floor_line=($((fx + 200)) $((fy + 40)) 14 "$(pdftotext -l 1 "$pdf" - 2>/dev/null | awk 'NF { print; exit }')")
for kind in "${kinds[@]}"; do
  one_start "$kind" 0
  echo "warm-up, $(title "$kind") (not counted): launch $(ms "$(awk '$1 == "launch" { print $2 }' "$work/$kind.0")") ms"
done

load_before=$(load_averages)
for run in $(seq 1 "$runs"); do
  order=("${kinds[@]:$((run % ${#kinds[@]}))}" "${kinds[@]:0:$((run % ${#kinds[@]}))}")
  for kind in "${order[@]}"; do
    one_start "$kind" "$run"
    f="$work/$kind.$run"
    if [[ $kind == floor_* ]]; then
      echo "run $run, $(title "$kind"): launch $(ms "$(awk '$1 == "launch" { print $2 }' "$f")") ms;" \
        "memory $(awk '$1 == "memory_start" { print $2 " MB resident, " $3 " MB proportional" }' "$f")"
      continue
    fi
    echo "run $run, $(title "$kind"): launch $(ms "$(awk '$1 == "launch" { print $2 }' "$f")") ms;" \
      "turns $(awk '$1 == "turn" { printf "%s%s", sep, $3; sep = "/" }' "$f") ms;" \
      "jumps $(awk '$1 == "jump" { printf "%s%s (first %s)", sep, $3, $2; sep = ", " }' "$f") ms;" \
      "memory $(awk '$1 == "memory_start" { print $2 " MB resident, " $3 " MB proportional" }' "$f")"
  done
done
load_after=$(load_averages)

echo
printf '%-28s %10s %12s %12s %12s %12s %14s %14s\n' "medians (ms, MB)" "launch" "turn first" "turn whole" \
  "jump first" "jump whole" "memory (PSS)" "after (PSS)"
for kind in "${kinds[@]}"; do
  printf '%-28s %10s %12s %12s %12s %12s %14s %14s\n' "$(title "$kind")" \
    "$(field "$kind" launch 2 | awk '{ print $1 / 1000 }' | median)" \
    "$(field "$kind" turn 2 | median)" "$(field "$kind" turn 3 | median)" \
    "$(field "$kind" jump 2 | median)" "$(field "$kind" jump 3 | median)" \
    "$(field "$kind" memory_start 3 | median)" "$(field "$kind" memory_end 3 | median)"
done
echo
ratio_line() {
  local name=$1 column=$2 scale=$3 mine peer
  peer=$(field evince "$name" "$column" | awk -v s="$scale" '{ print $1 / s }' | median)
  local kinds_compared=(velno_on velno_off)
  [ "$name" = launch ] && kinds_compared+=(floor_on floor_off)
  for kind in "${kinds_compared[@]}"; do
    mine=$(field "$kind" "$name" "$column" | awk -v s="$scale" '{ print $1 / s }' | median)
    printf '  %s: %s %s ms beside Evince %s ms, ratio %s\n' "$(title "$kind")" "$4" "$mine" "$peer" \
      "$(awk -v a="$mine" -v b="$peer" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')"
  done
}
echo "ratios of the medians to Evince's ($runs runs; $turns turns and $jumps_per_start jumps a start):"
ratio_line launch 2 1000 "launch to the first page on screen"
ratio_line turn 3 1 "page turn, whole page on screen"
ratio_line jump 3 1 "typed jump, whole page on screen"
echo "where velnoPDF's time went (medians, ms): page = input to the first page-server request, native = to the last image answer, browser = to the last change on screen:"
for kind in velno_on velno_off; do
  for what in turn jump; do
    echo "  $(title "$kind"), $what: page $(field "$kind" "split_$what" 2 | median), native $(field "$kind" "split_$what" 3 | median), browser $(field "$kind" "split_$what" 4 | median)"
  done
done
echo "memory: resident / proportional MB of all the program's processes with the manual open, medians:"
for kind in velno_on velno_off evince; do
  echo "  $(title "$kind"): after the launch $(field "$kind" memory_start 2 | median) / $(field "$kind" memory_start 3 | median)," \
    "at the end $(field "$kind" memory_end 2 | median) / $(field "$kind" memory_end 3 | median)"
done
echo "load averages (1, 5, 15 min) on $(nproc) processors: ${load_before} before, ${load_after} after"
