#!/usr/bin/env bash
# Builds a static Qt 6 (Core, Gui, Widgets and the Windows platform plugin)
# for 64-bit Windows with the MinGW-w64 compilers, once, into a cache folder
# outside the repository; later runs find its stamp and do nothing.
#
# The source is Debian's own qt6-base at the version of the installed host
# tools (qt6-base-dev-tools), since a cross-built Qt needs host tools of its
# very version. It is fetched with a private apt state: a deb-src list made
# from the machine's apt sources, its own index and cache, so the system's
# apt setup is never changed.
#
#   scripts/build-qt-windows.sh        prints the Qt prefix (what it does goes to stderr)
#
# KORVANE_QT_CACHE   the cache folder (default: $XDG_CACHE_HOME/korvane/qt6-mingw)
# KORVANE_QT_JOBS    parallel build jobs (default: 2)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${KORVANE_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane/qt6-mingw}"
jobs="${KORVANE_QT_JOBS:-2}"
prefix="$cache/prefix"
stamp="$prefix/korvane-qt.stamp"

version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)"
if [ -z "$version" ]; then
  echo "qt6-base-dev-tools is not installed (scripts/install-qt-windows-deps.sh installs it)" >&2
  exit 1
fi

# Small and self-contained: no OpenGL, D-Bus, ICU, SSL, network or SQL.
# tabletevent is off because Debian's source drops the wintab headers the
# Windows plugin needs for it; direct2d1_1 (not direct2d) is off because
# this version builds its DirectWrite font database only with direct2d.
options=(
  -release -static -static-runtime -optimize-size
  -nomake tests -nomake examples
  -no-opengl -no-dbus -no-icu -no-openssl -no-zstd
  -qt-zlib -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion
  -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-testlib
  -no-feature-xml -no-feature-concurrent -no-feature-tabletevent
  -no-feature-direct2d1_1 -no-feature-androiddeployqt
)
# What the build depends on: the source, the compilers, the toolchain file
# (the installed Qt keeps a copy of it) and the options.
compiler="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || true)"
toolchain="$(sha256sum <"$repo/cmake/mingw-w64-x86_64.cmake" | cut -d' ' -f1)"
want_stamp="qt6-base $version; g++-mingw-w64-x86-64-posix $compiler; toolchain $toolchain; ${options[*]}"

mkdir -p "$cache"
# Appending: a lock file is never emptied, whatever it turns out to be.
exec 9>>"$cache/lock"
flock 9

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ]; then
  echo "static Qt for Windows already built" >&2
  echo "$prefix"
  exit 0
fi

# --- the source -------------------------------------------------------------
upstream="${version#*:}"
upstream="${upstream%-*}"
src="$cache/src/qt6-base-${upstream}"
if [ ! -f "$src/.korvane-unpacked" ]; then
  bash "$repo/scripts/fetch-debian-source.sh" "$cache/src" qt6-base "$version"
  touch "$src/.korvane-unpacked"
fi

# --- configure and build ----------------------------------------------------
# The installed Qt refers to its toolchain file by absolute path, so it gets
# a copy that stays with it.
cp "$repo/cmake/mingw-w64-x86_64.cmake" "$cache/mingw-w64-x86_64.cmake"
build="$cache/build"
rm -rf "$build" "$prefix"   # configure caches features: always start clean
mkdir -p "$build"
log="$cache/build.log"
echo "building static Qt for Windows in $build (log: $log); 13 to 90 min with 2 jobs, depending on the load" >&2
start=$(date +%s)
(
  cd "$build"
  "$src/configure" -prefix "$prefix" "${options[@]}" -qt-host-path /usr \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-w64-x86_64.cmake" \
       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  nice -n 19 cmake --build . --parallel "$jobs"
  cmake --install .
) >"$log" 2>&1 || { echo "the Qt build failed; the end of $log:" >&2; tail -n 40 "$log" >&2; exit 1; }
echo "$want_stamp" >"$stamp"
rm -rf "$build"   # 2 GB of objects; the installed prefix is all that is used
took=$(($(date +%s) - start))
echo "static Qt for Windows built in $((took / 60)) min $((took % 60)) s" >&2
echo "$prefix"
