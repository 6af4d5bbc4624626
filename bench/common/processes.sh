# Processes the benchmarks that run whole programs start and end. Source it.
#   descendants PID   every process under PID, one a line
#   stop_tree PID     ends PID, then waits (5 s at most) until every process
#                     that was under it has ended too, so that the next start
#                     does not share the processors with their ending

descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

stop_tree() {
  local pid=$1 under left child
  under=$(descendants "$pid" | tr '\n' ' ')
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  for _ in $(seq 1 250); do
    left=""
    for child in $under; do kill -0 "$child" 2>/dev/null && left=1; done
    [ -z "$left" ] && break
    sleep 0.02
  done
}
