#!/usr/bin/env bash
# A private CUPS server for the tests, in a folder of its own: it listens only
# on DIR/run/cups.sock (no network port), keeps its configuration, spool,
# cache, state and logs under DIR, and is stopped by the process id it was
# started with. Clients reach it with CUPS_SERVER=DIR/run/cups.sock and
# CUPS_SERVERROOT=DIR/client (LPDEST and PRINTER cleared). A job asks for at
# most 10 copies (MaxCopies): every queue reports copies-supported 1-10, as a
# printer with a limit of its own does (CUPS gives its queues no other).
#
#   cups_fixture.sh start DIR QUEUES_FILE   start the server and add the queues
#   cups_fixture.sh stop DIR                stop the server started in DIR
#
# cupsd must run as root (it drops to the lp user for filters). When the
# tests are not run as root, start exits with 77 and the tests skip.
set -euo pipefail

die() { echo "cups fixture: $*" >&2; exit 1; }

cupsd_pid() {  # the live cupsd started in $dir, if any
  local pid
  pid=$(cat "$dir/run/cupsd.pid" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  # The process must still be our cupsd, not a later process given the same id.
  { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -qF -- "-c $dir/etc/cupsd.conf" || return 1
  echo "$pid"
}

stop_server() {
  local pid
  pid=$(cupsd_pid) || { rm -f "$dir/run/cupsd.pid"; return 0; }
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -f "$dir/run/cupsd.pid"
}

write_config() {
  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/run/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
LogLevel warn
MaxLogSize 0
MaxJobs 0
MaxCopies 10
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$dir/etc/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/state/printcap
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root
CONF
  # What clients read in place of /etc/cups: no lpoptions, no client.conf.
  : >"$dir/client/client.conf"
}

start_server() {
  local queues="$1" ppd_dir
  ppd_dir=$(cd "$(dirname "$queues")" && pwd)
  [ "$(id -u)" -eq 0 ] || { echo "cups fixture: not root, the CUPS tests skip" >&2; exit 77; }
  command -v cupsd >/dev/null || die "cupsd is not installed (scripts/setup.sh installs it)"
  # A Unix socket path holds at most 107 bytes.
  [ "${#dir}" -le 80 ] || die "folder name too long for a socket path: $dir"

  stop_server
  rm -rf "$dir"
  mkdir -p "$dir"/{etc/ppd,client,run,spool/tmp,cache,state,log,out}
  chmod 0755 "$dir" "$dir"/{etc,client,run,out}
  chown lp:lp "$dir/spool" "$dir/spool/tmp" "$dir/cache"
  chmod 0710 "$dir/spool"
  chmod 1770 "$dir/spool/tmp"
  write_config

  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
    >"$dir/log/cupsd.out" 2>&1 </dev/null &
  echo $! >"$dir/run/cupsd.pid"
  export CUPS_SERVER="$dir/run/cups.sock" CUPS_SERVERROOT="$dir/client"
  unset LPDEST PRINTER
  # Until the server answers or ends: a busy machine may take long to start it
  # (the test's own time limit ends a server that hangs). lpstat -r exits 0
  # either way; its text says whether the scheduler answered.
  until [ -S "$CUPS_SERVER" ] && [ "$(LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
    cupsd_pid >/dev/null || { cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null; die "cupsd ended at start"; }
    sleep 0.05
  done

  local first="" name ppd options uri option
  while read -r name ppd options; do
    [ -z "$name" ] || [[ "$name" == \#* ]] && continue
    if [[ "$name" =~ ^[A-Za-z0-9._-]+$ ]]; then
      : >"$dir/out/$name.pdf"
      chmod 0644 "$dir/out/$name.pdf"
      uri="file://$dir/out/$name.pdf"
    else
      uri="file:///dev/null"
    fi
    # lpadmin warns that drivers are deprecated on every queue it adds.
    if [ "$ppd" = raw ]; then
      lpadmin -p "$name" -E -v "$uri" -m raw 2>&1 | grep -v 'deprecated' >&2 || true
    elif [[ "$ppd" == *+pdftopdf ]]; then
      # The PPD with CUPS's own pdftopdf before its pass-through, as a driver's
      # queue has it: the job's PDF as pdftopdf makes it, after the job's
      # options and the queue's defaults (orientation, scaling, pages a sheet).
      sed 's|^\*cupsFilter2:.*|*cupsFilter2: "application/vnd.cups-pdf application/vnd.velno-sheets 0 gziptoany"|' \
        "$ppd_dir/${ppd%+pdftopdf}" >"$dir/etc/$name.ppd"
      lpadmin -p "$name" -E -v "$uri" -P "$dir/etc/$name.ppd" 2>&1 | grep -v 'deprecated' >&2 || true
    else
      lpadmin -p "$name" -E -v "$uri" -P "$ppd_dir/$ppd" 2>&1 | grep -v 'deprecated' >&2 || true
    fi
    lpstat -p "$name" >/dev/null 2>&1 || die "queue $name was not added"
    for option in $options; do
      lpadmin -p "$name" -o "$option" || die "queue $name does not take the option $option"
    done
    [ -n "$first" ] || first="$name"
  done <"$queues"
  [ -z "$first" ] || lpadmin -d "$first"
}

[ $# -ge 2 ] || die "usage: $0 start DIR QUEUES_FILE | stop DIR"
cmd="$1"
dir=$(realpath -m "$2")
case "$cmd" in
  start) [ $# -eq 3 ] || die "start needs DIR and QUEUES_FILE"; start_server "$3" ;;
  stop) stop_server ;;
  *) die "unknown command $cmd" ;;
esac
