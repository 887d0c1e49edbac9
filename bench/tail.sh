#!/usr/bin/env bash
# The tail of a run: one large archive (the compiler's cc1, a real 33 MB
# executable, in a zip named to come last) among 100 small zips of real
# headers, converted to 7z with --jobs 0. Prints the wall time and the idle
# share of the cores (1 - CPU seconds of the run and all it started / (wall
# seconds x cores)) in name order, beside the same with the largest handed
# out first, and beside 7zz's own chunked LZMA2 (threads that share one
# large file) in name order.
# Largest first is the program's default; the switch that turns it off is
# read from PORTIVO_ORDER_FLAG (an option, or NAME=VALUE for an environment
# variable). A program that does not take it starts in name order, and gets
# a line saying so and no comparison.
# Usage: bench/tail.sh PORTIVO WORKDIR   (bench/run.sh calls it)
set -euo pipefail
portivo="$1"
work="$2/tail"
order_flag="${PORTIVO_ORDER_FLAG:---listing-order}"
cores="$(nproc)"
. "$(dirname "$0")/lib.sh"

rm -rf "$work"; mkdir -p "$work/in" "$work/small"
large="$(gcc -print-prog-name=cc1)"
[ -f "$large" ] || { echo "bench: no cc1 to make the large archive from" >&2; exit 1; }
cp "$large" "$work/cc1"
(cd "$work" && zip -q "in/zz-large.zip" cc1 && rm cc1)
mapfile -t headers < <(find /usr/include -type f -name '*.h' -size +2k | LC_ALL=C sort | head -2500)
(( ${#headers[@]} >= 2500 )) || { echo "bench: /usr/include holds too few headers" >&2; exit 1; }
for i in $(seq -w 0 99); do
  d="$work/small/s$i"; mkdir -p "$d"
  for ((k = 0; k < 25; k++)); do cp "${headers[$((10#$i * 25 + k))]}" "$d/"; done
  (cd "$d" && zip -q -r "$work/in/s$i.zip" .)
done
rm -rf "$work/small"

plain="7zz a -bd -bso0 -bsp0"
chunked="$plain -m0=LZMA2:c=16m"
# run NAME ARCHIVE_COMMAND [ENV-OR-FLAG]: one GO; sets wall and cpu (ns)
run() {
  local cmd=$2 extra=${3:-} t0 times envs=() flags=()
  config "$work" "$cmd" .7z
  rm -rf "$work/out"; mkdir "$work/out"
  if [ -n "$extra" ]; then
    if [[ "$extra" == -* ]]; then flags=("$extra"); else envs=("$extra"); fi
  fi
  t0=$(now)
  times=$(cd "$work" && TIMEFORMAT='%U %S' && { time env ${envs[@]+"${envs[@]}"} "$portivo" GO --jobs 0 ${flags[@]+"${flags[@]}"} >/dev/null 2>&1; } 2>&1) ||
    { echo "bench: GO $1 failed" >&2; exit 1; }
  wall=$(( $(now) - t0 ))
  cpu=$(awk -v u="${times% *}" -v s="${times#* }" 'BEGIN { printf "%.0f", (u + s) * 1e9 }')
  [ "$(ls "$work/out" | wc -l)" -eq 101 ] || { echo "bench: GO $1 made no 101 archives" >&2; exit 1; }
  size=$(du -sb "$work/out" | cut -f1)
}
idle() { awk -v w="$1" -v c="$2" -v n="$cores" 'BEGIN { printf "%.0f%%", 100 * (1 - c / (w * n)) }'; }

# Whether the program takes the switch: an option it does not know ends a
# run over an empty directory with status 64.
takes_order=1
if [[ "$order_flag" == -* ]]; then
  mkdir -p "$work/empty/in"; config "$work/empty" "$plain" .7z
  set +e; (cd "$work/empty" && "$portivo" GO "$order_flag" >/dev/null 2>&1); st=$?; set -e
  [ "$st" -eq 64 ] && takes_order=0
fi

declare -A wall_best cpu_of size_of rounds_of
runs=(name chunked)
(( takes_order )) && runs+=(largest)
echo "load at the start: $(load)"
for round in 1 2 3; do  # alternate, so that none gets the quieter moments
  for r in "${runs[@]}"; do
    case $r in
      name) if (( takes_order )); then run "$r" "$plain" "$order_flag"; else run "$r" "$plain"; fi ;;
      largest) run "$r" "$plain" ;;
      chunked) if (( takes_order )); then run "$r" "$chunked" "$order_flag"; else run "$r" "$chunked"; fi ;;
    esac
    rounds_of[$r]+="$wall $cpu $size"$'\n'
  done
done
echo "load at the end: $(load)"
# Each run's median round by wall time, with that round's CPU and size.
for r in "${runs[@]}"; do
  read -r "wall_best[$r]" "cpu_of[$r]" "size_of[$r]" < <(printf '%s' "${rounds_of[$r]}" | sort -n | sed -n 2p)
done

echo "cores: $cores; medians of 3 alternating rounds; one $(( $(stat -c %s "$work/in/zz-large.zip") / 1048576 )) MiB zip of cc1 last by name among 100 small zips, to 7z"
printf '%-34s %s   idle %s of the core-seconds\n' "name order ($order_flag)" "$(ms "${wall_best[name]}" 9)" \
  "$(idle "${wall_best[name]}" "${cpu_of[name]}")"
if (( takes_order )); then
  printf '%-34s %s   idle %s; %sx name order (goal: below 1)\n' "largest first (the default)" \
    "$(ms "${wall_best[largest]}" 9)" "$(idle "${wall_best[largest]}" "${cpu_of[largest]}")" \
    "$(ratio "${wall_best[largest]}" "${wall_best[name]}" 2)"
else
  echo "largest first: skipped, the program does not take $order_flag (set PORTIVO_ORDER_FLAG)"
fi
printf '%-34s %s   idle %s; %sx name order, output %sx\n' "name order, 7zz -m0=LZMA2:c=16m" \
  "$(ms "${wall_best[chunked]}" 9)" "$(idle "${wall_best[chunked]}" "${cpu_of[chunked]}")" \
  "$(ratio "${wall_best[chunked]}" "${wall_best[name]}" 2)" "$(ratio "${size_of[chunked]}" "${size_of[name]}" 3)"
rm -rf "$work"
