#!/usr/bin/env bash
# Installs, from Debian's packages, what the build, the demo and the tests
# need: the compiler and build tools, terminfo, libarchive, libcrypto,
# the JSON library, GoogleTest, libvterm, tmux and the archivers the demo and the tests run.
# Does nothing when all are there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libvterm-dev tmux
  libarchive-dev libssl-dev nlohmann-json3-dev zip unzip 7zip arj lhasa jlha-utils libarchive-tools tar groff
  gzip bzip2 xz-utils zstd util-linux
  slurm-wlm munge
)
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
