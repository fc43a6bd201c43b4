#!/usr/bin/env bash
# The whole path of a new user on one machine: the three packages built from
# this tree installed with apt-get into this very machine, kiv-services
# started exactly as its unit's ExecStart says (as its own user: systemd may
# not run here), the menu entry's command started on a display of its own
# with a throw-away home, logged in by "在本机确认" and a clip converted into
# a file that plays (installed_product_check); then all three purged, and
# nothing of theirs may be left. Needs root (or sudo without a password);
# skips otherwise, and where any of the packages is installed already.
#   installed_product_test.sh BUILD_DIR CHECK_PROGRAM
set -euo pipefail
build="$(cd "$1" && pwd)" check="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
readonly skipped=77  # CTest's SKIP_RETURN_CODE for this test
skip() {
  echo "SKIPPED: $*"
  exit "$skipped"
}

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    exec sudo -n -E bash "$0" "$@"
  fi
  skip "installing packages into this machine needs root (or sudo without a password)"
fi
command -v apt-get >/dev/null 2>&1 || skip "no apt-get on this machine"
command -v xvfb-run >/dev/null 2>&1 || skip "no xvfb-run on this machine"

packages=(kiv-video-converter kiv-video-converter-webview kiv-services)
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv "not-installed"; then
    skip "$p is on this machine already; the test leaves it alone"
  fi
done
port=17800
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  skip "something listens on 127.0.0.1:$port already"
fi

work="$(mktemp -d)"
chmod 0755 "$work"
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  if dpkg-query -W -f='${Status}' kiv-video-converter kiv-services 2>/dev/null | grep -q installed; then
    DEBIAN_FRONTEND=noninteractive apt-get purge --yes -q "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "--- the packages, from $build"
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
debs=()
for p in "${packages[@]}"; do
  deb="$(ls "$work/debs/${p}_"*.deb)"
  debs+=("$deb")
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >>"$work/files.txt"
done

echo "--- apt-get install"
# Every dependency is on the machine already; should apt want to fetch
# anything, its proxy is a port on loopback where nothing listens.
nowhere=(-o Acquire::http::Proxy=http://127.0.0.1:9 -o Acquire::https::Proxy=http://127.0.0.1:9)
DEBIAN_FRONTEND=noninteractive apt-get install --yes -q "${nowhere[@]}" "${debs[@]}"

echo "--- kiv-services as its unit starts it"
unit=/lib/systemd/system/kiv-services.service
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
user="$(sed -n 's/^User=//p' "$unit")"
group="$(sed -n 's/^Group=//p' "$unit")"
state="/var/lib/$(sed -n 's/^StateDirectory=//p' "$unit")"
# What systemd does for StateDirectory= before it starts the service.
install -d -o "$user" -g "$group" -m "$(sed -n 's/^StateDirectoryMode=//p' "$unit")" "$state"
# shellcheck disable=SC2086  # ExecStart is a list of words
runuser -u "$user" -- $exec_start >"$work/services.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

# The program must reach nothing but this machine: the drop-in has to name
# it for every host before the program may start (else it would try the
# maker's hosts), and any other address goes to a proxy port where nothing
# listens.
dropin=/etc/kiv_video_converter/services.ini.d/50-local-services.ini
for key in Account Statistics Update Help Feedback QrLogin; do
  grep -qx "$key=http://127.0.0.1:$port" "$dropin" ||
    { echo "FAILED: $dropin does not name this machine for $key"; exit 1; }
done
if [ "$(ls /etc/kiv_video_converter/services.ini.d)" != "50-local-services.ini" ]; then
  echo "FAILED: other drop-ins beside ours"
  exit 1
fi
export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 all_proxy=http://127.0.0.1:9
export no_proxy=127.0.0.1,localhost

echo "--- the menu entry's command, as a new user"
desktop=/usr/share/applications/com.kivexsoft.KivVideoConverter.desktop
command="$(sed -n 's/^Exec=//p' "$desktop")"
home="$work/home"
mkdir -p "$home/clips" "$home/.config/kiv_video_converter"
ffmpeg -v error -f lavfi -i testsrc=duration=2:size=320x240:rate=25 -pix_fmt yuv420p \
  "$home/clips/clip.mp4"
# A user's own setting, and the only one: the power-off command is harmless.
printf '[Programs]\nPowerOff=/bin/true\n' >"$home/.config/kiv_video_converter/services.ini"
status=0
bash "$(dirname "${BASH_SOURCE[0]}")/../support/with_desktop.sh" \
  "$check" --command "$command" --clip "$home/clips/clip.mp4" --home "$home" ||
  status=$?
if [ "$status" -ne 0 ]; then
  echo "--- the service's messages"
  cat "$work/services.log"
  exit "$status"
fi

echo "--- purge"
kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
service_pid=""
DEBIAN_FRONTEND=noninteractive apt-get purge --yes -q "${nowhere[@]}" "${packages[@]}"
left=0
while read -r path; do
  [ -z "$path" ] && continue
  # Folders that other packages share (/usr/bin, /usr/share/…) stay.
  if [ -e "$path" ] && [ ! -d "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done <"$work/files.txt"
for path in /etc/kiv_video_converter /var/lib/kiv-services /usr/lib/kiv-video-converter \
  /usr/lib/kiv-services /usr/share/kiv-services /usr/share/doc/kiv-services; do
  if [ -e "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done
[ "$left" -eq 0 ] || exit 1
echo "passed: installed, converted, purged"
