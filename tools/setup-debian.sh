#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# when any of them is missing.
set -euo pipefail
# The tests run the real window on Xvfb under openbox and drive it with
# xdotool; libx11-dev is named because the build looks up X11 itself;
# clang-format-14 checks the form of the sources.
packages=(build-essential cmake pkg-config git libfreeimage-dev liblzma-dev libfltk1.3-dev
          libx11-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool openbox
          clang libclang-rt-14-dev clang-format-14)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
