#!/usr/bin/env bash
# Runs one command inside a throwaway desktop session: a virtual X display
# (Xvfb), a window manager (openbox), a private D-Bus session bus and a
# notification server (dunst). Everything it started is stopped when the
# command ends; the command's exit status is the script's.
#
#   tests/e2e/session.sh <command> [args...]
set -euo pipefail

if [ "${1:-}" = "--inside-bus" ]; then
  # Second stage, inside dbus-run-session: the window manager and the
  # notification server, then the command.
  shift
  openbox >/dev/null 2>&1 &
  wm=$!
  dunst >/dev/null 2>&1 &
  notifications=$!
  status=0
  "$@" || status=$?
  kill "$notifications" "$wm" 2>/dev/null || true
  wait "$notifications" "$wm" 2>/dev/null || true
  exit "$status"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-e2e-session.XXXXXX")
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  if [ -s "$work/display" ]; then break; fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "session: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

dbus-run-session -- "$0" --inside-bus "$@"
