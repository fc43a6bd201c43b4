#!/usr/bin/env bash
# Runs a command on a display of its own (Xvfb, 1280×800) with the openbox
# window manager and a private session bus, so nothing it does reaches the
# user's desktop; its exit status is the command's.
#   with_desktop.sh COMMAND [ARGUMENTS...]
set -euo pipefail
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1280x800x24" \
  dbus-run-session -- bash -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
    "$@"
    rc=$?
    kill $wm 2>/dev/null
    exit $rc' with_desktop "$@"
