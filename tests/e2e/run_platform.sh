#!/usr/bin/env bash
# The platform layer for real under a virtual display, through platform_probe:
# - the open chooser, cancelled, with the window moved and asked to close while
#   it is open: nothing of that is handled while it is open, the move right
#   after it (GTK itself drops a close request to a window under a modal dialog);
# - the save chooser, accepted with its proposed name in its start folder;
# - the folder chooser, cancelled;
# - a disabled window still reporting a close request;
# - the page's alert box shown as our own message box captioned velnoPDF and
#   owned by the page's window, holding a window move until it is answered;
#   then its confirm box, cancelled;
# - a script of ours sent while the page's own script is still loading runs
#   once that has run, finding the function it calls;
# - the default PDF viewer started on a file with the file as its one
#   argument, passing over entries that are this program; and "none found".
#   run_platform.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$(realpath -m "$2")"
work=$E2E_WORK probe=$E2E_BUILD/tests/platform_probe close_window=$E2E_BUILD/tests/close_window
export GTK_USE_PORTAL=0  # GTK's own chooser, the one xdotool can drive
mkdir -p "$work/docs" "$work/empty"
printf '%%PDF-1.4\n%%%%EOF\n' >"$work/docs/sample.pdf"
# What the probe said so far comes before the library's standard-error lines.
probe_fail() {
  sed 's/^/  > /' "$work/out.log" >&2
  fail "$@"
}

wait_line() {  # <pattern> [count]: until out.log has that many matching lines
  for _ in $(seq 1 600); do
    [ "$(grep -c -- "$1" "$work/out.log")" -ge "${2:-1}" ] && return 0
    if ! kill -0 "$pid" 2>/dev/null; then  # it may have written the line just before it ended
      [ "$(grep -c -- "$1" "$work/out.log")" -ge "${2:-1}" ] && return 0
      probe_fail "the probe ended while waiting for '$1'"
    fi
    sleep 0.1
  done
  probe_fail "no line '$1' after 60 s"
}
# The probe's visible window that is not its main window: the open dialog.
dialog_window() {
  for _ in $(seq 1 100); do
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$id" != "$main" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
shown() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
press() {  # <window> <key>: again while the window stays shown (a busy machine may lose the focus)
  for _ in 1 2 3 4 5; do
    shown "$1" || return 0
    xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.2; xdotool key --clearmodifiers "$2"
    for _ in $(seq 1 30); do shown "$1" || return 0; sleep 0.1; done
  done
}

"$probe" dialogs "$work/docs" >"$work/out.log" 2>"$work/stderr.log" &
pid=$! E2E_PID=$!

# While a dialog is open the user moves the window (to <x>,<y>) and asks to
# close it; the dialog is then answered with <key>.
act_during_dialog() {  # <dialog window> <x> <y> <key> [what the probe says when the dialog ends]
  local closes
  closes=$(grep -c '^window: close requested$' "$work/out.log")
  xdotool windowmove "$main" "$2" "$3"
  "$close_window" "$main" || probe_fail "could not send the close request"
  sleep 0.7
  { grep -q -e "^window: moved $2,$3\$" "$work/out.log" ||
    [ "$(grep -c '^window: close requested$' "$work/out.log")" != "$closes" ]; } &&
    probe_fail "a window event was handled while the dialog was open"
  press "$1" "$4"
  wait_line "^window: moved $2,$3\$"
  [ $# -ge 5 ] || return 0
  wait_line "^$5\$"
  first=$(grep -n -e "^$5\$" -e "^window: moved $2,$3\$" "$work/out.log" | head -1 | cut -d: -f2-)
  [ "$first" = "$5" ] || probe_fail "the move was handled before the dialog ended"
}

wait_line '^dialog: open$'
main=$(xdotool search --name '^velno-probe$' | head -1)
[ -n "$main" ] || probe_fail "no probe window"
chooser=$(dialog_window) || probe_fail "no open chooser appeared"
act_during_dialog "$chooser" 123 77 Escape 'open: cancelled'
wait_line '^dialog: save$'

chooser=$(dialog_window) || probe_fail "no save chooser appeared"
press "$chooser" Return
wait_line '^save: '
grep -qx "save: $work/docs/probe-new.pdf" "$work/out.log" || probe_fail "the save chooser did not give the proposed name in its start folder"

wait_line '^dialog: folder$'
chooser=$(dialog_window) || probe_fail "no folder chooser appeared"
press "$chooser" Escape
wait_line '^folder: cancelled$'

# A disabled window takes no input, but its close request still comes, for
# the shell to answer; a move reaches it too (and makes the probe enable it again).
wait_line '^window: disabled$'
"$close_window" "$main" || probe_fail "could not send the close request"
wait_line '^window: close requested$'
xdotool windowmove "$main" 300 200
wait_line '^window: enabled$'

wait_line '^alert: asking$'
box=
for _ in $(seq 1 300); do
  box=$(xdotool search --onlyvisible --name '^velnoPDF$' 2>/dev/null | head -1)
  [ -n "$box" ] && break
  kill -0 "$pid" 2>/dev/null || probe_fail "the probe ended before the alert box appeared"
  sleep 0.1
done
[ -n "$box" ] || probe_fail "the page's alert did not appear as a box captioned velnoPDF"
owner=$(xprop -id "$box" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*')
[ "$((owner))" = "$main" ] || probe_fail "the alert box is not owned by the page's window ($owner, not $main)"
act_during_dialog "$box" 211 133 Return
wait_line '^page: alert closed$'
confirm_box=
for _ in $(seq 1 100); do
  confirm_box=$(xdotool search --onlyvisible --name '^velnoPDF$' 2>/dev/null | head -1)
  [ -n "$confirm_box" ] && break
  sleep 0.1
done
[ -n "$confirm_box" ] || probe_fail "the page's confirm did not appear as a box captioned velnoPDF"
press "$confirm_box" Escape
wait_line '^page: confirmed false$'
"$close_window" "$main" || probe_fail "could not send the close request"
wait_line '^ended: 0$'
wait "$pid"; status=$?; E2E_PID=
[ "$status" = 0 ] || probe_fail "the probe ended with status $status"

# A script of ours sent after the page committed, while its script still loads.
pid=""
timeout 120 "$probe" early "$work" >"$work/out.log" 2>"$work/stderr.log" || probe_fail "the early-script probe failed"
grep -qx 'early: called' "$work/out.log" ||
  probe_fail "a script sent while the page's script was loading did not find the function it declares"

# The default viewer. Both entries before the recorder are this program: one
# by its desktop id, one by the program it runs (started by mistake, the probe
# does nothing with the unknown mode "wrong").
apps="$XDG_DATA_HOME/applications"
mkdir -p "$apps" "$XDG_CONFIG_HOME"
cat >"$work/recorder.sh" <<EOF
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$work/launched.txt"
EOF
printf '#!/bin/sh\necho wrong >"%s"\n' "$work/launched.txt" >"$work/wrong.sh"
chmod +x "$work/recorder.sh" "$work/wrong.sh"
entry() {  # <file> <name> <exec>
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%f\nMimeType=application/pdf;\n' "$2" "$3" >"$apps/$1"
}
entry velnopdf.desktop velnoPDF "$work/wrong.sh"
entry probe-as-viewer.desktop "Probe" "$probe wrong"
entry recorder.desktop Recorder "$work/recorder.sh"
printf '[Default Applications]\napplication/pdf=probe-as-viewer.desktop\n[Added Associations]\napplication/pdf=velnopdf.desktop;probe-as-viewer.desktop;recorder.desktop;\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"
# Only these entries: the system's own applications are left out.
export XDG_DATA_DIRS="$work/empty"
"$probe" viewer "$work/docs/sample.pdf" >"$work/out.log" 2>"$work/stderr.log" || probe_fail "the viewer probe failed"
grep -qx 'viewer: started' "$work/out.log" || probe_fail "the viewer was not started"
for _ in $(seq 1 100); do [ -s "$work/launched.txt" ] && break; sleep 0.1; done
[ "$(cat "$work/launched.txt" 2>/dev/null)" = "1
$work/docs/sample.pdf" ] || probe_fail "the viewer did not get the file as its one argument: $(cat "$work/launched.txt" 2>&1)"

rm -rf "$apps" "$XDG_CONFIG_HOME/mimeapps.list"
"$probe" viewer "$work/docs/sample.pdf" >"$work/out.log" 2>"$work/stderr.log" || probe_fail "the viewer probe failed"
grep -qx 'viewer: none found' "$work/out.log" || probe_fail "no viewer installed, but not reported as none found"
echo "ok: choosers, window events held across a chooser and an alert box, a script sent while the page loads, the default viewer and none found"
