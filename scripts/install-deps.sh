#!/usr/bin/env bash
# Installs, from Debian's packages, what building and running portivo need:
# the compiler and build tools, terminfo, libarchive, libcrypto, the JSON
# library and the archivers and compressors it converts with. With --tests,
# also what the tests need: GoogleTest, libvterm, tmux, the other archivers,
# the manual page checkers, Slurm and munge, and the Debian packaging tools.
# Does nothing when all are there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config libncurses-dev libarchive-dev libssl-dev nlohmann-json3-dev libseccomp-dev
  zip unzip 7zip arj lhasa jlha-utils tar gzip bzip2 xz-utils zstd util-linux
)
case "${1:-}" in
  --tests)
    packages+=(
      libgtest-dev libvterm-dev tmux libarchive-tools groff mandoc python3
      slurm-wlm munge
      dpkg-dev debhelper fakeroot lintian
    ) ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 64 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
