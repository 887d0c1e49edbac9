#!/usr/bin/env bash
# The includes that the layers forbid, which the build alone cannot see:
#  - screen/ is the PC display alone: it includes its own headers and the
#    C++ standard library, nothing else (no system or terminal headers);
#  - app/ and convert/ reach the system through platform/: none of their
#    files includes <unistd.h>, <sys/stat.h> or <filesystem>.
# Usage: scripts/check-includes.sh [SOURCE_ROOT]. Prints each offence as
# file:line: text and exits 1 when there is one.
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2

status=0
offence() { echo "$1" >&2; status=1; }

for f in screen/*.h screen/*.cpp; do
  [ -e "$f" ] || continue
  while IFS= read -r hit; do
    line=${hit%%:*}
    text=${hit#*:}
    case "$text" in
      *'"screen/'*'"'*) ;;
      *'<'*'>'*)
        header=${text#*<}; header=${header%%>*}
        [[ "$header" == *.* || "$header" == */* ]] && offence "$f:$line: $text (screen/ uses only the standard library)" ;;
      *) offence "$f:$line: $text (screen/ includes only screen/)" ;;
    esac
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$f")
done

for f in app/*.h app/*.cpp convert/*.h convert/*.cpp; do
  [ -e "$f" ] || continue
  while IFS= read -r hit; do
    offence "$f:${hit%%:*}: ${hit#*:} (${f%%/*}/ reaches the system through platform/)"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|sys/stat\.h|filesystem)>' "$f")
done

exit $status
