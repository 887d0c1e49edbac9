#!/usr/bin/env bash
# GO -r over SMALL and LARGE tiny archives (10^4 and 10^5 with
# PORTIVO_BENCH_FULL=1, else 10^3 and 10^4), a hundred to a directory: the
# time per archive at each size, and the peak memory of the main process at
# each (go_rss runs the program's GO in its own process). A run that grows
# linearly costs the same per archive at both sizes.
# A hundred to a directory, and one directory of FLAT (2,000) archives beside
# the same number a hundred to a directory: each output directory keeps one
# origin record, which a flat directory makes long, so that its cost is shown
# on its own.
# Medians of alternating rounds (3 of SMALL, 3 of LARGE, or 1 of the 10^5),
# with the load averages at the start and the end.
# Usage: bench/scale.sh PORTIVO GO_RSS WORKDIR [LARGE]   (bench/run.sh calls it)
set -euo pipefail
portivo="$1"
go_rss="$2"
work="$3/scale"
if [ "${PORTIVO_BENCH_FULL:-0}" = 1 ]; then large="${4:-100000}"; else large="${4:-10000}"; fi
small=$(( large / 10 ))
flat=$(( large < 2000 ? large : 2000 ))
jobs="$(nproc)"
. "$(dirname "$0")/lib.sh"
[ -x "$portivo" ] || { echo "bench: no $portivo" >&2; exit 1; }

rm -rf "$work"
for n in "$small" "$large"; do tree_zips "$work/$n" "$n"; config "$work/$n" "tar cf" .tar; done
tree_zips "$work/tree$flat" "$flat"; config "$work/tree$flat" "tar cf" .tar
small_zips "$work/flat$flat" "$flat"; config "$work/flat$flat" "tar cf" .tar

# run DIR COUNT [-r]: one GO under go_rss; sets t (ns), kib (peak KiB) and
# us (the main process's own processor time, which forks every job)
run() {
  local dir=$1 n=$2 out t0
  rm -rf "$work/$dir/out"; mkdir "$work/$dir/out"
  t0=$(now)
  out=$(cd "$work/$dir" && "$go_rss" ${3:-} GO --jobs "$jobs" 2>&1 >/dev/null) ||
    { echo "bench: GO over $dir failed: $out" >&2; exit 1; }
  t=$(( $(now) - t0 ))
  kib=$(sed -n 's/^peak memory \([0-9]*\) KiB$/\1/p' <<<"$out")
  us=$(sed -n 's/^processor time \([0-9]*\) us$/\1/p' <<<"$out")
  [ "$(find "$work/$dir/out" -name '*.tar' | wc -l)" -eq "$n" ] || { echo "bench: GO over $dir made no $n archives" >&2; exit 1; }
}
per() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.3f ms", t / n / 1e6 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

echo "load at the start: $(load); $jobs jobs"
declare -a ts tl tf tt cs cl
large_rounds=$(( large >= 100000 ? 1 : 3 ))
for round in 1 2 3; do  # alternate, so that neither size gets the quieter moments
  run "$small" "$small" -r; ts+=("$t"); cs+=("$us"); ks=$kib
  if (( round <= large_rounds )); then run "$large" "$large" -r; tl+=("$t"); cl+=("$us"); kl=$kib; fi
  run "flat$flat" "$flat"; tf+=("$t")
  run "tree$flat" "$flat" -r; tt+=("$t")
done
echo "load at the end: $(load)"
s=$(median "${ts[@]}"); l=$(median "${tl[@]}"); f=$(median "${tf[@]}"); r=$(median "${tt[@]}")
us_s=$(median "${cs[@]}"); us_l=$(median "${cl[@]}")
printf '%7d tiny archives: %s in all, %s per archive, main process %s and %s of processor time per archive\n' \
  "$small" "$(ms "$s")" "$(per "$s" "$small")" "$(mib "$ks")" "$(per $(( us_s * 1000 )) "$small")"
printf '%7d tiny archives: %s in all, %s per archive, main process %s and %s of processor time per archive\n' \
  "$large" "$(ms "$l")" "$(per "$l" "$large")" "$(mib "$kl")" "$(per $(( us_l * 1000 )) "$large")"
echo "per archive at $large: $(ratio $(( l / large )) $(( s / small )) 2)x the cost at $small (goal: at most 1.2);" \
  "main process at $large: $(mib "$kl") (goal: under 40 MiB at 10^5)"
echo "the main process's processor time per archive at $large: $(ratio $(( us_l / large )) $(( us_s / small )) 2)x that at $small"
echo "$flat in one directory: $(per "$f" "$flat") per archive, $(ratio "$f" "$r" 2)x the same a hundred to a directory (the origin record)"
rm -rf "$work"
