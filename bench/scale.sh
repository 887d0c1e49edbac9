#!/usr/bin/env bash
# GO over 10^3, 10^4 and 10^5 tiny archives in one directory: the time per
# archive at each size, beside the same at 10^4 (the peer: a run that grows
# linearly costs the same per archive at every size), and the peak memory
# of the main process at the largest (go_rss).
# Usage: bench/scale.sh PORTIVO GO_RSS WORKDIR [LARGEST]   (bench/run.sh calls it)
set -euo pipefail
portivo="$1"
go_rss="$2"
work="$3/scale"
largest="${4:-100000}"
jobs="$(nproc)"
. "$(dirname "$0")/lib.sh"

declare -A per
for n in 1000 10000 "$largest"; do
  rm -rf "$work"
  small_zips "$work" "$n"
  config "$work" "tar cf" .tar
  go() { rm -rf "$work/out"; mkdir "$work/out"; quiet "$work" "$portivo" GO --jobs "$jobs"; }
  rounds=$(( n <= 10000 ? 3 : 1 ))
  t=$(best "$rounds" go)
  [ "$(ls "$work/out" | wc -l)" -eq "$n" ] || { echo "GO made no $n archives" >&2; exit 1; }
  per[$n]=$(( t / n ))
  echo "$n tiny archives: $(ms "$t") in all, $(awk -v t="$t" -v n="$n" 'BEGIN { printf "%.3f", t / n / 1e6 }') ms per archive"
done
echo "per archive at $largest: $(ratio "${per[$largest]}" "${per[10000]}" 2)x the cost at 10000 (goal: at most 1.2)"
rm -rf "$work/out"; mkdir "$work/out"
peak=$(cd "$work" && "$go_rss" GO --jobs "$jobs" 2>&1 >/dev/null | sed -n 's/^peak memory \([0-9]*\) KiB$/\1/p')
[ -n "$peak" ] || { echo "go_rss said no peak" >&2; exit 1; }
echo "peak memory of the main process over the $largest: $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB (goal: under 40 MiB)"
rm -rf "$work"
