#!/usr/bin/env bash
# The real program started with damaged and odd settings files, as a disk or
# another program may leave them: each start shows the first page within a
# second of a start without the file run beside it, at the peak memory of
# that start, the window opens at the default size, and the close replaces a
# window_state.json it could not use when that is a regular file (and writes
# over nothing else).
#   settings_files.sh <build folder> <work folder>
set -uo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$1" "$2"
settings="$XDG_CONFIG_HOME/velnoPDF"
PDF="$E2E_WORK/sample.pdf"
"$E2E_BUILD/tests/make_sample_pdf" "$PDF" || fail "cannot write the sample document"

# One start with what the settings folder holds, closed once its page shows.
start_and_close() {
  e2e_timed_start "$1" "$PDF"
  e2e_window '^velnoPDF — sample\.pdf$'
  e2e_close
  [ "$E2E_STATUS" = 0 ] || fail "$1: exit status $E2E_STATUS"
}

for name in window_state.json print_profiles.json; do
  for kind in brackets over_limit fifo dev_zero directory; do
    what="$name as $kind"
    ok=""
    # Beside a start without the file each time; a busy machine may slow one
    # start of a pair, so a pair apart by more is run again.
    for attempt in 1 2 3; do
      rm -rf "$settings" && mkdir -p "$settings"
      start_and_close "no file"
      plain=$E2E_SHOWN_MS plain_peak=$E2E_PEAK_KIB
      rm -rf "$settings" && mkdir -p "$settings"
      e2e_odd_file "$kind" "$settings/$name"
      start_and_close "$what"
      echo "$what: page on the screen after $E2E_SHOWN_MS ms (no file: $plain ms)," \
        "peak memory $E2E_PEAK_KIB KiB (no file: $plain_peak KiB)"
      if [ "$E2E_SHOWN_MS" -le $((plain + 1000)) ] && [ "$E2E_PEAK_KIB" -le $((plain_peak + 16384)) ]; then
        ok=1
        break
      fi
    done
    [ -n "$ok" ] || fail "$what: three starts slower or larger than without the file"
    [ "$name" = window_state.json ] || continue
    # The defaults: the toolkit's size (800 × 600 at scale 1) where it places the window.
    [ "$X $Y $WIDTH $HEIGHT" = "0 0 800 600" ] || fail "$what: the window opened at $X $Y $WIDTH $HEIGHT"
    case $kind in
      brackets | over_limit)
        [ "$(stat -c %s "$settings/$name")" -lt 200 ] && grep -q '"maximized": false' "$settings/$name" ||
          fail "$what: the close did not replace the file" ;;
      *)
        grep -q '^\[window_state\] save failed: ' "$E2E_WORK/stderr.log" ||
          fail "$what: the close did not refuse to write over what is not a regular file" ;;
    esac
  done
done
[ -c /dev/zero ] || fail "/dev/zero was replaced"
echo "ok: every odd settings file started as fast and as small as none, with the defaults"
