#!/usr/bin/env bash
# Start-up with damaged and odd settings files beside a start without them,
# measured on the screen under a virtual X display.
#   start_time.sh <build folder> [runs]
# Each run starts the program on a one-page document once with no settings
# file and once with each odd file at window_state.json and at
# print_profiles.json: 100 MB of "[", 64 KiB + 1 of valid JSON, a FIFO, a link
# to /dev/zero and a folder, in an order that turns from run to run. Each start
# is timed from its launch to the first read of the screen that shows the
# page's red square, and its peak resident memory (VmHWM) is read then; the
# window is closed before the next start. Prints each start, then per case the
# median time and memory and their difference from the start without a file,
# with the machine's load averages before and after the runs.
set -uo pipefail
build=$(realpath "$1") runs=${2:-5}
. "$(dirname "$0")/../../tests/e2e/e2e_lib.sh"
e2e_display 1280x900 "$0" "$@"
e2e_init "$build" "$(mktemp -d)/work"
trap 'e2e_cleanup; rm -rf "$(dirname "$E2E_WORK")"' EXIT
settings="$XDG_CONFIG_HOME/velnoPDF"
PDF="$E2E_WORK/sample.pdf"
"$E2E_BUILD/tests/make_sample_pdf" "$PDF" || fail "cannot write the sample document"
cases=("none")
for name in window_state.json print_profiles.json; do
  for kind in brackets over_limit fifo dev_zero directory; do cases+=("$name:$kind"); done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "load averages before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A shown peak
for run in $(seq 1 "$runs"); do
  for i in $(seq 0 $((${#cases[@]} - 1))); do
    c=${cases[$(((i + run) % ${#cases[@]}))]}
    rm -rf "$settings" && mkdir -p "$settings"
    [ "$c" = none ] || e2e_odd_file "${c#*:}" "$settings/${c%%:*}"
    e2e_timed_start "$c" "$PDF"
    e2e_window '^velnoPDF — sample\.pdf$'
    e2e_close
    echo "run $run, $c: page on the screen after $E2E_SHOWN_MS ms, peak memory $E2E_PEAK_KIB KiB"
    shown[$c]+="$E2E_SHOWN_MS "
    peak[$c]+="$E2E_PEAK_KIB "
  done
done
echo "load averages after: $(cut -d' ' -f1-3 /proc/loadavg)"

base_ms=$(tr ' ' '\n' <<<"${shown[none]}" | grep . | median)
base_kib=$(tr ' ' '\n' <<<"${peak[none]}" | grep . | median)
printf '\n%-34s %10s %10s %12s %10s\n' "settings file" "page (ms)" "vs none" "peak (KiB)" "vs none"
for c in "${cases[@]}"; do
  ms=$(tr ' ' '\n' <<<"${shown[$c]}" | grep . | median)
  kib=$(tr ' ' '\n' <<<"${peak[$c]}" | grep . | median)
  printf '%-34s %10d %+10d %12d %+10d\n' "${c/:/ as }" "$ms" $((ms - base_ms)) "$kib" $((kib - base_kib))
done
