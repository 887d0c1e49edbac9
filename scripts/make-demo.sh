#!/usr/bin/env bash
# Makes a demo directory: real archives of several formats made with the real
# archivers, an empty output directory, and the example settings file.
# Usage: scripts/make-demo.sh DIR
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
demo="${1:?usage: make-demo.sh DIR}"

if [ -e "$demo" ]; then
  [ -f "$demo/.portivo-demo" ] || { echo "make-demo: $demo exists and is not a demo directory" >&2; exit 1; }
  rm -rf -- "$demo"
fi
mkdir -p "$demo/in" "$demo/out"
touch "$demo/.portivo-demo"
cp "$here/examples/portivo.cfg" "$demo/portivo.cfg"

src="$(mktemp -d)"
trap 'rm -rf -- "$src"' EXIT
make_tree() {  # make_tree DIR NAME: a few files, one in a subdirectory
  mkdir -p "$1/docs"
  printf 'This is %s, unpacked and packed again by portivo.\n' "$2" > "$1/README.txt"
  seq 1 2000 | sed 's/^/line /' > "$1/numbers.txt"
  printf 'notes for %s\n' "$2" > "$1/docs/notes with blanks.txt"
  printf 'no extension\n' > "$1/CHANGES"
}

pack() {  # pack FORMAT NAME
  local d="$src/$2"
  make_tree "$d" "$2"
  local a="$(cd "$demo/in" && pwd)/$2.$1"
  ( cd "$d"
    case "$1" in
      zip) zip -q -r "$a" . ;;
      7z)  7zz a -bd -bso0 -bsp0 "$a" . ;;
      arj) arj a -r -y "$a" README.txt numbers.txt CHANGES docs </dev/null >/dev/null ;;
      lzh) jlha a "$a" README.txt numbers.txt CHANGES docs >/dev/null ;;
      tgz) tar czf "$a" README.txt numbers.txt CHANGES docs ;;
    esac )
}
pack zip reports
pack arj oldtools
pack lzh games
pack tgz sources
pack 7z photos
printf 'not an archive, passed over\n' > "$demo/in/readme.txt"
echo "Demo directory ready: $demo"
