#!/usr/bin/env bash
# Installs, on a Debian 12 machine, whatever the build and the tests need and is not there yet.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libjpeg62-turbo-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          # Liberation Serif stands in for the designed Times New Roman with the same metrics.
          fonts-liberation
          # Qt's own dialogs, buttons and edit menus in Russian; without it they show in English.
          qt6-translations-l10n)
[ "${1:-}" = "--fuzz" ] && packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
