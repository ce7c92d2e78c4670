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

bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"
