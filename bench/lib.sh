# Helpers shared by the benchmarks; sourced by them, not run.

now() { date +%s%N; }
# best TIMES CMD...: the fastest of TIMES runs, in nanoseconds
best() {
  local n=$1 b=0 t0 t; shift
  for ((i = 0; i < n; i++)); do
    t0=$(now); "$@"; t=$(( $(now) - t0 ))
    (( b == 0 || t < b )) && b=$t
  done
  echo "$b"
}
# median NS...: the middle one (of an even count, the lower middle)
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# load: the machine's load averages, for the figures measured beside them
load() { cut -d' ' -f1-3 /proc/loadavg; }
# ms NS [WIDTH]: nanoseconds as milliseconds, the number padded to WIDTH
ms() { awk -v n="$1" -v w="${2:-0}" 'BEGIN { printf "%*.1f ms", w, n / 1e6 }'; }
# ratio A B [DIGITS]
ratio() { awk -v a="$1" -v b="$2" -v d="${3:-3}" 'BEGIN { printf "%.*f", d, a / b }'; }
# small_zips DIR COUNT: COUNT copies of one small zip in DIR/in
small_zips() {
  mkdir -p "$1/tree/sub" "$1/in"
  seq 1 300 > "$1/tree/numbers.txt"
  echo "a small file" > "$1/tree/sub/note.txt"
  (cd "$1/tree" && zip -q -r "$1/one.zip" numbers.txt sub)
  # The same bytes under every name: tee writes a few hundred files per
  # process, where a cp each made building 10^5 of them take most of a run.
  (cd "$1/in" && seq -f "arc%0${#2}.0f.zip" 1 "$2" |
    xargs -d '\n' -n 500 sh -c 'tee -- "$@" < ../one.zip > /dev/null' sh)
}
# tree_zips DIR COUNT: COUNT copies of one small zip, a hundred to a
# directory, in DIR/in/dNNN/ (each output directory's origin record stays
# as small at every COUNT)
tree_zips() {
  small_zips "$1" 0
  local dirs=$(( ($2 + 99) / 100 )) d
  for ((d = 0; d < dirs; d++)); do
    mkdir -p "$1/in/$(printf 'd%04d' "$d")"
  done
  (cd "$1/in" && seq 0 $(( $2 - 1 )) | awk '{ printf "d%04d/arc%07d.zip\n", int($1 / 100), $1 }' |
    xargs -d '\n' -n 500 sh -c 'tee -- "$@" < ../one.zip > /dev/null' sh)
}
# config DIR ARCHIVE_COMMAND EXT: a portivo.cfg in DIR that turns in/*.zip,
# unpacked by unzip, into archives of ARCHIVE_COMMAND in out/
config() {
  cat > "$1/portivo.cfg" <<CFG
in/*.*
out
\$work\$
$2
$3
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
}
# quiet DIR CMD...: runs CMD in DIR with its output thrown away, so that the
# program's summary line on every timed run does not bury the figures; a
# failure still stops the bench, with what the program said.
quiet() {
  local dir=$1 err; shift
  if ! err=$(cd "$dir" && "$@" 2>&1 >/dev/null); then
    echo "bench: '$*' failed in $dir${err:+: $err}" >&2
    exit 1
  fi
}
