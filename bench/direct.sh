#!/usr/bin/env bash
# Zip to tar.zst over real files of this machine (DIRECT_MB, 240 by
# default, of /usr/share and /usr/lib in 200 zips): bsdtar streaming each
# archive (bsdtar --zstd -cf new.tar.zst @old.zip) under xargs -P, beside
# GO --jobs 0 by its commands (unzip -q, tar --zstd -cf), and beside GO
# --jobs 0 converting inside the process (PORTIVO_DIRECT_FLAG, --direct by
# default); a program that does not take that switch gets a line saying so.
# With PRECHECK (build/bench/precheck), also the pre-read alone over the
# same zips on one core, and its share of the command route's wall time when
# spread over the cores as the jobs spread it.
# Usage: bench/direct.sh PORTIVO WORKDIR [PRECHECK]   (bench/run.sh calls it)
set -euo pipefail
portivo="$1"
work="$2/direct"
precheck="${3:-}"
direct_flag="${PORTIVO_DIRECT_FLAG:---direct}"
total_mb="${DIRECT_MB:-240}"
archives=200
cores="$(nproc)"
. "$(dirname "$0")/lib.sh"

rm -rf "$work"; mkdir -p "$work/in" "$work/lists"
# Real files, in a fixed order, each under 4 MiB, until the total is reached;
# dealt out to the archives in turn, each zipped from its list in one go.
budget=$(( total_mb * 1048576 ))
find /usr/share /usr/lib -type f -readable -size -4M -size +1k -printf '%s\t%p\n' 2>/dev/null |
  grep -v '[[:cntrl:]].*[[:cntrl:]]' | LC_ALL=C sort -t "$(printf '\t')" -k2 |
  awk -F '\t' -v budget="$budget" -v n="$archives" -v dir="$work/lists" '
    BEGIN { per = budget / n }
    i >= n || sum + $1 > budget { next }
    { file = sprintf("%s/a%03d", dir, i); print $2 > file; sum += $1; part += $1 }
    part >= per { close(file); i++; part = 0 }
    END { print sum > (dir "/sum") }'
sum=$(cat "$work/lists/sum"); rm "$work/lists/sum"
# zip says 18 for a file it could not read, and leaves it out.
for l in "$work/lists"/a*; do zip -q "$work/in/$(basename "$l").zip" -@ < "$l" 2>/dev/null || [ $? -eq 18 ]; done
rm -rf "$work/lists"
count=$(ls "$work/in" | wc -l)
echo "$count zips of real files, $(( sum / 1048576 )) MiB in their files, $(( $(du -sb "$work/in" | cut -f1) / 1048576 )) MiB as zips"

cat > "$work/portivo.cfg" <<CFG
in/*.*
out
\$work\$
tar --zstd -cf
.tar.zst
Color
Fast
15
1
0
3
14
1
15
4
ZIP .zip unzip -q
end
CFG

fresh() { rm -rf "$work/out"; mkdir "$work/out"; }
made() { [ "$(ls "$work/out" | wc -l)" -eq "$count" ] || { echo "bench: $1 made no $count archives" >&2; exit 1; }; }
streaming() {
  fresh
  (cd "$work" && printf '%s\n' in/*.zip |
    xargs -P "$cores" -n 1 sh -c 'b=${1#in/}; bsdtar --zstd -cf "out/${b%.zip}.tar.zst" "@$1"' sh)
}
commands() { fresh; quiet "$work" "$portivo" GO --jobs 0; }
inside() { fresh; quiet "$work" "$portivo" GO --jobs 0 "$direct_flag"; }

takes_direct=1
mkdir -p "$work/empty/in"; cp "$work/portivo.cfg" "$work/empty/"
set +e; (cd "$work/empty" && "$portivo" GO "$direct_flag" >/dev/null 2>&1); st=$?; set -e
[ "$st" -eq 64 ] && takes_direct=0

declare -A best times
runs=(streaming commands)
(( takes_direct )) && runs+=(inside)
for r in "${runs[@]}"; do $r; made "$r"; done  # warm up
echo "load at the start: $(load)"
for round in 1 2 3; do  # alternate, so that none gets the quieter moments
  for r in "${runs[@]}"; do
    t0=$(now); $r; t=$(( $(now) - t0 ))
    made "$r"
    times[$r]="${times[$r]:-} $t"
  done
done
echo "load at the end: $(load)"
for r in "${runs[@]}"; do best[$r]=$(median ${times[$r]}); done  # the median of the rounds

echo "cores: $cores; medians of 3 alternating rounds"
printf '%-34s %s\n' "bsdtar streaming under xargs -P" "$(ms "${best[streaming]}" 9)"
printf '%-34s %s   %sx bsdtar streaming\n' "GO --jobs 0 (commands)" "$(ms "${best[commands]}" 9)" \
  "$(ratio "${best[commands]}" "${best[streaming]}" 2)"
if (( takes_direct )); then
  printf '%-34s %s   %sx bsdtar streaming (goal: at most 1.15), %sx the commands\n' "GO --jobs 0 $direct_flag" \
    "$(ms "${best[inside]}" 9)" "$(ratio "${best[inside]}" "${best[streaming]}" 2)" \
    "$(ratio "${best[inside]}" "${best[commands]}" 2)"
else
  echo "GO --jobs 0 $direct_flag: skipped, the program does not take $direct_flag (set PORTIVO_DIRECT_FLAG)"
fi
if [ -n "$precheck" ]; then
  pre=$("$precheck" 3 "$work"/in/*.zip)
  echo "pre-read alone, one core: $(ms "$pre") for the $count ($(ms $(( pre / count ))) each);" \
    "over $cores cores $(awk -v p="$pre" -v n="$cores" -v w="${best[commands]}" 'BEGIN { printf "%.1f", 100 * p / n / w }')% of the command route's wall time"
  # The program has no switch for the old order: before the extraction, the
  # pre-read would add its time, spread over the cores, to the run's.
  echo "pre-read before the extraction (estimated: the command route + the pre-read over $cores cores)" \
    "beside it (the command route as it runs): $(ratio $(( best[commands] + pre / cores )) "${best[commands]}" 3)x"
fi
rm -rf "$work"
