#!/usr/bin/env bash
# Fails when the committed page API reference is not what the operation
# tables give.
#   page_api_check.sh PAGE_API_REFERENCE_TOOL COMMITTED_FILE
set -euo pipefail
generated=$("$1"; echo .)
if [ ! -f "$2" ] || [ "$(cat "$2"; echo .)" != "$generated" ]; then
  echo "docs/page-api.md is not what the operation tables give: run scripts/page-api-reference to write it anew" >&2
  exit 1
fi
