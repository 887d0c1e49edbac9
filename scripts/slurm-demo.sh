#!/usr/bin/env bash
# Proves the Slurm job array on one machine: starts munged, slurmctld and
# slurmd of a cluster of its own (key, sockets, ports, state and logs in a
# temporary directory), converts a demo of 200 archives with an array of 4
# tasks, "portivo GO --shard K/4" each, checks that every archive was
# converted exactly once, and stops the daemons it started whatever happens.
# Usage: scripts/slurm-demo.sh [PORTIVO]   (default: build/portivo)
# Needs root (slurmd runs jobs as their users).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
portivo="$(realpath "${1:-$here/build/portivo}")"
archives=200
tasks=4

if [ "$(id -u)" -ne 0 ]; then
  echo "slurm-demo: needs root to run slurmd; skipped" >&2
  exit 77
fi
[ -x "$portivo" ] || { echo "slurm-demo: no portivo at $portivo" >&2; exit 1; }

missing=()
for p in slurm-wlm munge zip unzip 7zip; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "slurm-demo: installing ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi

tmp="$(mktemp -d /tmp/portivo-slurm-XXXXXX)"
chmod 0755 "$tmp"  # munged wants its socket reachable by all
stop_daemons() {
  local pids=() f
  for f in "$tmp/slurmctld.pid" "$tmp/slurmd.pid" "$tmp/munged.pid"; do
    [ -s "$f" ] && pids+=("$(cat "$f")")
  done
  ((${#pids[@]})) && kill -TERM "${pids[@]}" 2>/dev/null
  # Wait until they are gone (a zombie counts as gone), at most a minute.
  local deadline=$((SECONDS + 60)) p state
  for p in "${pids[@]}"; do
    while ((SECONDS < deadline)); do
      state="$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null || true)"
      [ -z "$state" ] || [ "$state" = Z ] && break
      sleep 0.1
    done
    state="$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null || true)"
    [ -z "$state" ] || [ "$state" = Z ] || kill -KILL "$p" 2>/dev/null || true
  done
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop_daemons
  if [ "$status" -ne 0 ]; then
    for log in "$tmp"/*.log "$tmp"/demo/task-*.log; do
      [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; } >&2
    done
  fi
  rm -rf -- "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Two ports nobody listens on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    ss -Htan "sport = :$port" | grep -q . || [ "$port" = "${1:-}" ] || { echo "$port"; return; }
  done
}
ctld_port="$(free_port)"
slurmd_port="$(free_port "$ctld_port")"
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port="$(free_port)"; done

# munged with a key and socket of its own.
dd if=/dev/urandom of="$tmp/munge.key" bs=1024 count=1 status=none
chmod 0400 "$tmp/munge.key"
munged --key-file="$tmp/munge.key" --socket="$tmp/munge.socket" --pid-file="$tmp/munged.pid" \
  --log-file="$tmp/munged.log" --seed-file="$tmp/munge.seed"

node="$(hostname -s)"
mkdir -p "$tmp/state" "$tmp/spool"
cat > "$tmp/slurm.conf" <<CONF
ClusterName=portivo-demo
SlurmctldHost=$node
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$tmp/munge.socket
SlurmUser=root
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
NodeName=$node CPUs=$(nproc) State=UNKNOWN
PartitionName=demo Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$tmp/slurm.conf"
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"

deadline=$((SECONDS + 120))
until [ "$(sinfo -h -o %T 2>/dev/null)" = idle ]; do
  ((SECONDS < deadline)) || { echo "slurm-demo: the node never became idle" >&2; exit 1; }
  sleep 0.2
done

# The demo: small zips of a few files each.
demo="$tmp/demo"
mkdir -p "$demo/in" "$demo/out" "$tmp/src"
sed -e '1s/.*/in\/*.*/' -e '2s/.*/out/' "$here/examples/portivo.cfg" > "$demo/portivo.cfg"
for i in $(seq 1 "$archives"); do
  printf 'archive %s\n' "$i" > "$tmp/src/a.txt"
  seq 1 "$i" > "$tmp/src/numbers.txt"
  (cd "$tmp/src" && zip -q "$demo/in/demo-$i.zip" a.txt numbers.txt)
done

sbatch --wait --array=0-$((tasks - 1)) -D "$demo" -o "$demo/task-%a.log" \
  --wrap "'$portivo' GO --jobs 2 --shard \$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT" >/dev/null

# Every archive converted, each by exactly one task.
fail=0
for i in $(seq 1 "$archives"); do
  n="$(cat "$demo"/task-*.log | grep -c "^Copying file from .*/in/demo-$i\.zip to " || true)"
  [ "$n" -eq 1 ] || { echo "slurm-demo: demo-$i.zip was converted $n times" >&2; fail=1; }
  [ -s "$demo/out/demo-$i.7z" ] || { echo "slurm-demo: no demo-$i.7z" >&2; fail=1; }
done
made="$(find "$demo/out" -type f -name '*.7z' | wc -l)"
[ "$made" -eq "$archives" ] || { echo "slurm-demo: $made new archives for $archives" >&2; fail=1; }
# The shards share the output directory's origin record: one line each.
origins="$(grep -c . "$demo/out/.portivo.origins" || true)"
[ "$origins" -eq "$archives" ] || { echo "slurm-demo: $origins origin lines for $archives" >&2; fail=1; }
extra="$(find "$demo/out" -type f ! -name '*.7z' ! -name .portivo.origins | wc -l)"
[ "$extra" -eq 0 ] || { echo "slurm-demo: $extra files that are neither targets nor the origin record" >&2; fail=1; }
for k in $(seq 0 $((tasks - 1))); do
  [ -s "$demo/task-$k.log" ] || { echo "slurm-demo: task $k wrote no log" >&2; fail=1; }
  [ ! -e "$demo/\$work\$.$k" ] || { echo "slurm-demo: task $k left its work directory" >&2; fail=1; }
done
((fail == 0)) || exit 1
echo "slurm-demo: $archives archives converted exactly once by $tasks tasks"
