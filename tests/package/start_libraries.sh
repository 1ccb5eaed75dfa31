#!/usr/bin/env bash
# The program loads at start only what starting needs: the libraries the
# updater uses (libcurl for its requests, libarchive with nettle and acl for
# unpacking, libsodium for signatures, also the notifications' seals and the
# sign-in's challenge) are opened when first used, so none of them may be
# among what the dynamic loader maps before main.
#
#   start_libraries.sh PROGRAM
set -euo pipefail
program="$1"
loaded=$(ldd "$program")
[ -n "$loaded" ] || { echo "ldd lists nothing for $program" >&2; exit 1; }
status=0
for library in libcurl libarchive libnettle libacl libsodium; do
  if grep -E "^[[:space:]]*$library\.so" <<<"$loaded"; then
    echo "$program loads $library at start" >&2
    status=1
  fi
done
exit $status
