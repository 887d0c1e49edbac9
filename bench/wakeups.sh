#!/usr/bin/env bash
# Wake-ups per second of the full-screen program idle in each of its waiting
# states, beside `less` idle on the same kind of terminal (a tmux pane of
# 80 x 25), counted from the context switches in /proc/PID/status over 10 s.
# Usage: bench/wakeups.sh PORTIVO DEMO_DIR SCRATCH_DIR
set -euo pipefail
portivo="$(realpath "$1")"; demo="$2"; scratch="$3"
seconds=10
sock="$scratch/wakeups.sock"
# tmux speaks of its server going away when a session ends: not a fault here.
t() { tmux -S "$sock" "$@" 2>/dev/null; }

# switches PID: voluntary and involuntary context switches so far
switches() {
  awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"
}
# pid_of NAME: the process of that name in the pane
pid_of() {
  local pane; pane=$(t display -p -t w '#{pane_pid}')
  for _ in $(seq 100); do
    for p in $pane $(pgrep -P "$pane" || true); do
      [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$1" ] && { echo "$p"; return; }
    done
    sleep 0.05
  done
  echo "no $1 in the pane" >&2; exit 1
}
# wait_for TEXT: until the pane shows it
wait_for() {
  for _ in $(seq 200); do t capture-pane -p -t w | grep -qF -- "$1" && return; sleep 0.05; done
  echo "the pane never showed: $1" >&2; t capture-pane -p -t w >&2; exit 1
}
# rate PID: wake-ups per second over the measuring time
rate() {
  local a b; sleep 1; a=$(switches "$1"); sleep "$seconds"; b=$(switches "$1")
  awk -v d=$((b - a)) -v s="$seconds" 'BEGIN { printf "%.1f", d / s }'
}

panes=0
start() {  # start COMMAND...: a fresh pane running it, on a server of its own
  t kill-server || true
  panes=$((panes + 1))
  sock="$scratch/wakeups$panes.sock"
  t -f /dev/null new-session -d -s w -x 80 -y 25 -c "$demo" "env TERM=tmux-256color $*"
  t set -g status off >/dev/null
}

seq 1 5000 > "$scratch/lines.txt"
start less "$scratch/lines.txt"
wait_for "lines.txt"
peer=$(rate "$(pid_of less)")

start "$portivo"
wait_for "Total bytes"
pid=$(pid_of portivo)
bar=$(rate "$pid")
t send-keys -t w d; wait_for "saVe configuration"
menu=$(rate "$pid")
t send-keys -t w Enter; wait_for "Instructions"
editor=$(rate "$pid")
t send-keys -t w Escape; sleep 0.3; t send-keys -t w Enter
sleep 0.3
window=$(rate "$pid")
t send-keys -t w Escape; sleep 0.3; t send-keys -t w Escape || true
t kill-server || true

printf 'wake-ups per second over %s s (goal: 0 in every state), beside less: %s\n' "$seconds" "$peer"
printf '  at the bar %s, in the options menu %s, in the editor %s, in a file window %s\n' \
  "$bar" "$menu" "$editor" "$window"
