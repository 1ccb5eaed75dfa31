#!/usr/bin/env bash
# The layers hold: the framework's core (shellkit/ outside gtk/) and the shell
# (src/, except the program's main.cpp) include no GTK, GLib, GIO, WebKit or
# X11 header, and the unit and headless test programs link no web engine.
#
#   check_layers.sh SOURCE_DIR [TEST_PROGRAM...]
set -euo pipefail
root="$1"
shift
status=0

platform_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](gtk/|gdk/|glib|gio/|webkit|jsc/|libsoup|X11/|cairo|pango)'
while IFS= read -r file; do
  case "$file" in
    "$root"/shellkit/gtk/*|"$root"/src/main.cpp) continue ;;
  esac
  if grep -nE "$platform_include" "$file"; then
    echo "platform header in a portable layer: $file" >&2
    status=1
  fi
done < <(find "$root/shellkit" "$root/src" -type f \( -name '*.cpp' -o -name '*.h' \))

for program in "$@"; do
  if ldd "$program" | grep -E 'libwebkit2gtk|libgtk-3|libjavascriptcore'; then
    echo "$program links the web engine or GTK" >&2
    status=1
  fi
done
exit $status
