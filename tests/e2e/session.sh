#!/usr/bin/env bash
# Runs one command inside a throwaway desktop session: a virtual X display
# (Xvfb), a window manager (openbox), a private D-Bus session bus and a
# notification server (dunst). Everything it started is stopped when the
# command ends; the command's exit status is the script's.
#
#   tests/e2e/session.sh <command> [args...]
#
# Where the system allows it, the session runs in private namespaces: its own
# loopback network (the development origin's port 3000 is free whatever else
# runs on the machine, and nothing leaves the machine), its own /tmp (the
# shell's single-instance socket has a fixed path there) and its own process
# tree (when the session ends or is killed, the kernel ends every process in
# it). Without them the session shares the machine's loopback and /tmp.
#
# With KESTRUNE_E2E_WAYLAND=1 the display is a Wayland one instead: Weston's
# headless compositor, WAYLAND_DISPLAY naming its socket by its full path
# (the shell's own XDG_RUNTIME_DIR may be elsewhere) and no DISPLAY, so GTK
# picks Wayland; no X window manager or notification server then.
#
# KESTRUNE_E2E_SCREEN (WIDTHxHEIGHT, default 1600x1000) sizes the X screen.
#
# Exit status 77 (CTest's skip code for these tests): no virtual display can
# be started here.
set -euo pipefail

skip_status=77

if [ "${1:-}" = "--isolated" ]; then
  # Inside the namespaces: a private /tmp and a loopback network. The default
  # route over the loopback makes the engine consider the network available
  # (pages see navigator.onLine true); name look-ups go to the loopback too,
  # where nobody answers, so they fail at once instead of timing out.
  shift
  # A checkout or build tree under /tmp (CI clones may live there) stays
  # visible: its folder is bound back into the private /tmp, reached through
  # a descriptor of the machine's /tmp taken before the mount.
  root=$(cd "$(dirname "$0")/../.." && pwd -P)
  keep=()
  for path in "$root" "$(readlink -f "${KESTRUNE_SHELL:-$root}")"; do
    case "$path" in
      /tmp/?*) top=${path#/tmp/}; keep+=("${top%%/*}") ;;
    esac
  done
  exec 9</tmp
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  for top in "${keep[@]}"; do
    mkdir -p "/tmp/$top"
    mount --no-canonicalize --bind "/proc/self/fd/9/$top" "/tmp/$top"
  done
  exec 9<&-
  ip link set lo up
  ip route add default dev lo
  ip -6 route add default dev lo 2>/dev/null || true
  resolv=$(mktemp /tmp/kestrune-resolv.XXXXXX)
  printf 'nameserver 127.0.0.1\n' >"$resolv"
  mount --bind "$resolv" /etc/resolv.conf
  rm -f "$resolv"  # the mount keeps the file's contents
  export KESTRUNE_E2E_ISOLATED=1
  exec "$0" --session "$@"
fi

if [ "${1:-}" = "--inside-bus" ]; then
  # Last stage, inside dbus-run-session: the window manager and the
  # notification server, then the command.
  shift
  if [ "${KESTRUNE_E2E_WAYLAND:-}" = "1" ]; then
    exec "$@"
  fi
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

if [ "${1:-}" = "--session" ]; then
  shift
else
  # First stage: enter the namespaces when the system allows it.
  # --kill-child: should this script be killed (a test time-out), the
  # namespaces' first process goes too, and the kernel ends all the others.
  if unshare --user --map-root-user --mount --net --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    exec unshare --user --map-root-user --mount --net --pid --fork --kill-child --mount-proc -- "$0" --isolated "$@"
  fi
  echo "session: no private namespaces here; sharing the machine's loopback and /tmp" >&2
fi

if [ "${KESTRUNE_E2E_WAYLAND:-}" = "1" ]; then
  if ! command -v weston >/dev/null 2>&1; then
    echo "session: SKIPPED: weston is not installed (scripts/install-deps installs it)" >&2
    exit "$skip_status"
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-e2e-session.XXXXXX")
  compositor=""
  cleanup() {
    if [ -n "$compositor" ]; then
      kill "$compositor" 2>/dev/null || true
      wait "$compositor" 2>/dev/null || true
    fi
    rm -rf "$work"
  }
  trap cleanup EXIT
  mkdir -m 700 "$work/runtime"
  XDG_RUNTIME_DIR="$work/runtime" weston --backend=headless-backend.so --socket=wayland-kestrune \
    --width=1600 --height=1000 --idle-time=0 >"$work/weston.log" 2>&1 &
  compositor=$!
  for _ in $(seq 100); do
    if [ -S "$work/runtime/wayland-kestrune" ] || ! kill -0 "$compositor" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ ! -S "$work/runtime/wayland-kestrune" ]; then
    echo "session: SKIPPED: weston cannot start a headless compositor here:" >&2
    cat "$work/weston.log" >&2
    exit "$skip_status"
  fi
  export WAYLAND_DISPLAY="$work/runtime/wayland-kestrune"
  unset DISPLAY DBUS_SESSION_BUS_ADDRESS
  status=0
  dbus-run-session -- "$0" --inside-bus "$@" || status=$?
  exit "$status"
fi

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "session: SKIPPED: Xvfb is not installed (scripts/install-deps installs it)" >&2
  exit "$skip_status"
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

Xvfb -displayfd 3 -screen 0 "${KESTRUNE_E2E_SCREEN:-1600x1000}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  if [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "session: SKIPPED: Xvfb cannot start a virtual display here:" >&2
  cat "$work/xvfb.log" >&2
  exit "$skip_status"
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# The session's own runtime folder: the accessibility bus the session bus
# starts on request puts its socket there, not in the home folder's cache,
# where sessions running side by side on the same display number would
# share (and remove) each other's.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

dbus-run-session -- "$0" --inside-bus "$@"
