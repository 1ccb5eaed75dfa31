# Deployment hosts and keys: fixed at build time, compiled into the settings record.
set(KESTRUNE_PRODUCTION_HOST "kestrune.com" CACHE STRING "Production host of the web app")
set(KESTRUNE_WWW_HOST "www.kestrune.com" CACHE STRING "The www twin of the production host")
set(KESTRUNE_PREVIEW_HOST "preview.kestrune.com" CACHE STRING "Preview deployment host")
set(KESTRUNE_SIGNIN_HOST "accounts.kestrune.com" CACHE STRING "Sign-in service host")
set(KESTRUNE_SIGNIN_DEV_DOMAIN "signin-dev.example" CACHE STRING "Sign-in provider's development domain")
set(KESTRUNE_FILE_STORE_HOST "downloads.kestrune.com" CACHE STRING "Static file store host (update manifest)")
set(KESTRUNE_DEV_ORIGIN "http://localhost:3000" CACHE STRING "Local development origin")
set(KESTRUNE_MAX_SITE_WINDOWS 16 CACHE STRING "The most site windows open at once")
if(NOT KESTRUNE_MAX_SITE_WINDOWS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "KESTRUNE_MAX_SITE_WINDOWS must be a positive whole number, not '${KESTRUNE_MAX_SITE_WINDOWS}'")
endif()
# The publisher's update-signing key (minisign key id 9B98C4592C2C2486); its secret half
# never enters this repository. Tests sign with throwaway key pairs of their own.
set(KESTRUNE_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOUI5OEM0NTkyQzJDMjQ4NgpSV1NHSkN3c1djU1ltL256MHdnVlk4eXJ6TDc1bUsxZGltbFM2TE02elc0SzV4Z2ZRNzkydWdCaAo="
    CACHE STRING "Update-signing minisign public key: base64 -w0 minisign.pub (the whole two-line file)")

include(${CMAKE_CURRENT_LIST_DIR}/update_key.cmake)
kestrune_check_update_key("${KESTRUNE_UPDATE_PUBKEY}")

# Writes the access rules (capabilities/default.json) with the deployment hosts
# filled in to OUTPUT; with DEVELOPMENT, pages of the development origin are
# admitted too (and may be opened in the browser like the production origins).
function(kestrune_configure_capability output development)
  if(development)
    set(KESTRUNE_DEV_REMOTE_ENTRY ",\n    \"${KESTRUNE_DEV_ORIGIN}\"")
    set(KESTRUNE_DEV_OPEN_ENTRY "\n        { \"url\": \"${KESTRUNE_DEV_ORIGIN}/*\" },")
  else()
    set(KESTRUNE_DEV_REMOTE_ENTRY "")
    set(KESTRUNE_DEV_OPEN_ENTRY "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/capabilities/default.json ${output} @ONLY)
endfunction()
