#!/usr/bin/env bash
# Sets up the machine, builds, makes sure the local services answer, and
# starts the converter on the current desktop.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_BUILD_DIR:-$here/build}"
"$here/tools/setup.sh" >&2

# kiv-services in developer mode on the port the build's services.ini names.
# One that already answers there is used as it is; one that cannot start
# leaves the services unreachable, and the program starts all the same.
services_port="${KIV_SERVICES_PORT:-17800}"
services_url="http://127.0.0.1:$services_port"
services_data="${XDG_DATA_HOME:-$HOME/.local/share}/kiv_video_converter/services"
if ! curl -fs --max-time 2 "$services_url/health" >/dev/null 2>&1; then
  if mkdir -p "$services_data" 2>/dev/null; then
    # Its codes go to this terminal; it keeps running for the next start.
    "$build_dir/bin/kiv-services" --dev --listen "127.0.0.1:$services_port" \
      --data "$services_data" </dev/null >/dev/null &
    for _ in $(seq 50); do
      curl -fs --max-time 1 "$services_url/health" >/dev/null 2>&1 && break
      kill -0 $! 2>/dev/null || break
      sleep 0.1
    done
  fi
  curl -fs --max-time 2 "$services_url/health" >/dev/null 2>&1 ||
    echo "run.sh: kiv-services is not running; login, statistics and updates are unreachable" >&2
fi

# A service that offers no release yet offers this build's own version,
# signed with the build's development key, so "检查更新" has something to
# compare with. The private half never leaves the build folder.
dev_key="$build_dir/update_key/dev_private.pem"
if [ -s "$dev_key" ] && [ -d "$services_data" ] &&
  curl -s --max-time 2 "$services_url/videoconvert/newversion.htm" 2>/dev/null | grep -qv '^version=' ; then
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt")"
  release="$(mktemp -d)"
  # The packaging builds the real package; until one is published by hand,
  # a placeholder stands in (only a newer version is ever downloaded).
  echo "kiv-video-converter $version" >"$release/installer"
  if openssl pkeyutl -sign -rawin -inkey "$dev_key" -in "$release/installer" \
      -out "$release/installer.sig" 2>/dev/null; then
    "$build_dir/bin/kiv-services" publish --data "$services_data" --version "$version" \
      --installer "$release/installer" --signature "$release/installer.sig" >/dev/null ||
      echo "run.sh: could not publish version $version to kiv-services" >&2
  fi
  rm -rf "$release"
fi
exec "$build_dir/bin/kiv-video-converter" "$@"
