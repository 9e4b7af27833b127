#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Safe to run again: apt-get only acts when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  qt6-translations-l10n
  zlib1g-dev
  libspng-dev libgif-dev libimagequant-dev libwebp-dev libstb-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev
  python3-pil
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-liberation2 fonts-comic-neue
  # ZLib loads Qt's German texts; the installed icons are drawn with Qt SVG.
  qt6-translations-l10n qt6-svg-dev
  # The end-to-end test: a real X server driven from outside, and the
  # desktop's own checkers (xdg-mime needs the Perl MIME module).
  xvfb xdotool libx11-dev desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl
  # cpack -G DEB computes the package's dependencies with these.
  dpkg-dev file
)

# Only the benchmarks need these: the baselines they run in the same run, and
# /usr/bin/time for the peak memory of a child process.
bench_packages=(
  pigz time
)
packages+=("${bench_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
