#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the
# converter needs, then configures and builds the project.
# Safe to run again: apt skips what is there, CMake rebuilds what changed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_BUILD_DIR:-$here/build}"

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
  qt6-webengine-dev qt6-webchannel-dev libqt6opengl6-dev qt6-translations-l10n
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  libcurl4-openssl-dev libjsoncpp-dev libssl-dev openssl
  libgsf-1-dev libzip-dev zlib1g-dev
  libgtest-dev googletest libcpp-httplib-dev libsqlite3-dev libqrencode-dev
  xvfb xauth x11-utils imagemagick fonts-wqy-microhei openbox wmctrl xdotool dbus-daemon
  dbus-x11 xdg-utils curl libxcb1-dev
  clang libclang-rt-14-dev clang-format ccache
  appstream desktop-file-utils lintian adduser
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  # sudo drops the environment, so the non-interactive switch goes on the command.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${KIV_BUILD_TYPE:-RelWithDebInfo}" ${KIV_CMAKE_ARGS:-}
cmake --build "$build_dir" -j"$(nproc)"
