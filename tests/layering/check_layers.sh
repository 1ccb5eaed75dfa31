#!/usr/bin/env bash
# The layers hold:
# - the framework's core (shellkit/ outside its backends), the shell (src/)
#   and the examples include no GTK, GLib, GIO, WebKit or X11 header;
# - a backend's headers (shellkit/gtk/, shellkit/headless/) are included only
#   by that backend and by a program's main.cpp, which picks the backend;
# - nothing in shellkit/ or examples/ includes the shell's own code (src/):
#   the framework knows no product;
# - the application (shellkit/app/) includes neither the framework's
#   operations nor the builder that puts the two together;
# - the unit and headless test programs link no web engine.
#
#   check_layers.sh SOURCE_DIR [TEST_PROGRAM...]
set -euo pipefail
root="$1"
shift
status=0

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
platform_include="$include"'[<"](gtk/|gdk/|glib|gio/|webkit|jsc/|libsoup|X11/|cairo|pango)'
backend_include="$include"'"shellkit/(gtk|headless)/'
shell_include="$include"'"src/'
above_app_include="$include"'"shellkit/(operations|builder)/'

refuse() {  # refuse PATTERN FILE WHAT
  if grep -nE "$1" "$2"; then
    echo "$3: $2" >&2
    status=1
  fi
}

while IFS= read -r file; do
  relative="${file#"$root"/}"
  case "$relative" in
    shellkit/gtk/*) backend=gtk ;;
    shellkit/headless/*) backend=headless ;;
    *) backend="" ;;
  esac
  case "$relative" in
    src/main.cpp | examples/*/main.cpp) program_main=yes ;;
    *) program_main="" ;;
  esac

  if [ "$backend" != gtk ] && [ -z "$program_main" ]; then
    refuse "$platform_include" "$file" "platform header in a portable layer"
  fi
  if [ -z "$program_main" ]; then
    # A backend includes its own headers, no other backend's.
    while IFS= read -r line; do
      case "$line" in
        *'"shellkit/'"$backend"/*) [ -n "$backend" ] && continue ;;
      esac
      echo "$line"
      echo "backend header outside that backend and the programs' main.cpp: $file" >&2
      status=1
    done < <(grep -nE "$backend_include" "$file" || true)
  fi
  case "$relative" in
    shellkit/* | examples/*) refuse "$shell_include" "$file" "the shell's code included by the framework or an example" ;;
  esac
  case "$relative" in
    shellkit/app/*) refuse "$above_app_include" "$file" "the operations or the builder included by the application" ;;
  esac
done < <(find "$root/shellkit" "$root/src" "$root/examples" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null)

for program in "$@"; do
  if ldd "$program" | grep -E 'libwebkit2gtk|libgtk-3|libjavascriptcore'; then
    echo "$program links the web engine or GTK" >&2
    status=1
  fi
done
exit $status
