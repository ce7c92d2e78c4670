#!/usr/bin/env bash
# Installs what building the Windows package of the window needs on top of
# the MinGW-w64 cross-build: the tools that fetch and build Qt's source, the
# virtual display the window runs on under wine, the font wine's GUI face
# maps to, the screenshot and zip tools. Skips what is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

bash "$here/install-windows-deps.sh"

packages=(
  dpkg-dev qt6-base-dev-tools
  xvfb xdotool x11-utils imagemagick fonts-wine
  zip unzip xz-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
