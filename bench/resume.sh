#!/usr/bin/env bash
# A run of 2,000 small zips killed with SIGKILL at about half, then a run
# with --skip-existing, beside a full run; and --dry-run over 10,000
# archives beside find listing the same directory.
# Usage: bench/resume.sh PORTIVO WORKDIR   (bench/run.sh calls it)
set -euo pipefail
portivo="$1"
work="$2/resume"
. "$(dirname "$0")/lib.sh"
small_zips "$work" 2000
config "$work" "7zz a -bd -bso0 -bsp0" .7z
made() { find "$work/out" -maxdepth 1 -name '*.7z' | wc -l; }
fresh() { rm -rf "$work/out"; mkdir "$work/out"; }

fresh
t0=$(now); quiet "$work" "$portivo" GO --jobs 0; full=$(( $(now) - t0 ))
[ "$(made)" -eq 2000 ] || { echo "bench: the full run made $(made) archives" >&2; exit 1; }

fresh
(cd "$work" && exec "$portivo" GO --jobs 0 >/dev/null 2>&1) & pid=$!
while [ "$(made)" -lt 1000 ]; do sleep 0.01; done
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
# The lock goes with the last process of the run.
t0=$(now)
until flock -n "$work/.\$work\$.lock" true; do sleep 0.001; done
gone=$(( $(now) - t0 ))
before=$(made)
t0=$(now)
log=$(cd "$work" && "$portivo" GO --jobs 0 --skip-existing 2>/dev/null)
rest=$(( $(now) - t0 ))
converted=$(grep -c '^Copying file from ' <<<"$log" || true)
skipped=$(grep -c ' exists, skipped$' <<<"$log" || true)
[ "$(made)" -eq 2000 ] || { echo "bench: after the re-run $(made) archives" >&2; exit 1; }
[ "$converted" -eq $((2000 - before)) ] || { echo "bench: the re-run converted $converted, not $((2000 - before))" >&2; exit 1; }
echo "full run of 2000 (GO --jobs 0)           $(ms "$full" 8)"
echo "killed after $before; its processes gone in $(ms "$gone")"
echo "re-run with --skip-existing               $(ms "$rest" 8)   $(ratio "$rest" "$full" 2)x the full run" \
  "(goal: at most 0.6); converted $converted, skipped $skipped"

small_zips "$work/many" 10000 >/dev/null
config "$work/many" "7zz a -bd -bso0 -bsp0" .7z
mkdir -p "$work/many/out"
dry() { (cd "$work/many" && "$portivo" GO -n >/dev/null 2>&1); }
dry_skip() { (cd "$work/many" && "$portivo" GO -n --skip-existing >/dev/null 2>&1); }
peer() { (cd "$work/many" && find in -type f -printf '%s %p\n' >/dev/null); }
[ "$(cd "$work/many" && "$portivo" GO -n 2>/dev/null | grep -c '^convert ')" -eq 10000 ] ||
  { echo "bench: the dry run did not list 10000" >&2; exit 1; }
d=$(best 5 dry); s=$(best 5 dry_skip); p=$(best 5 peer)
echo "GO --dry-run over 10000                   $(ms "$d" 8)   (goal: under 500 ms); find -printf $(ms "$p"): $(ratio "$d" "$p" 1)x"
echo "GO --dry-run --skip-existing over 10000   $(ms "$s" 8)"
