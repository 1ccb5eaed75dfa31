#!/bin/sh
# Each form of the update key CMake's configure check is given: only the
# Base64 of the whole minisign.pub file passes; the others fail naming it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
minisign -G -f -W -p "$work/k.pub" -s "$work/k.key" >/dev/null
status=0
for case in file key-line short text; do
  if output=$(cmake -DWORK="$work" -DCASE=$case -P "$here/update_key_test.cmake" 2>&1); then passed=1; else passed=0; fi
  case "$case:$passed" in
    file:1) ;;
    file:0) echo "FAIL $case refused: $output"; status=1 ;;
    *:1) echo "FAIL $case accepted"; status=1 ;;
    *:0) printf '%s' "$output" | tr -s ' \n' '  ' | grep -q 'base64 -w0 minisign.pub' ||
           { echo "FAIL $case: no hint at base64 -w0 minisign.pub: $output"; status=1; } ;;
  esac
done
[ "$status" = 0 ] && echo "update key forms: ok"
exit "$status"
