# Deployment hosts and keys: fixed at build time, compiled into the settings record.
set(KESTRUNE_PRODUCTION_HOST "kestrune.com" CACHE STRING "Production host of the web app")
set(KESTRUNE_WWW_HOST "www.kestrune.com" CACHE STRING "The www twin of the production host")
set(KESTRUNE_PREVIEW_HOST "preview.kestrune.com" CACHE STRING "Preview deployment host")
set(KESTRUNE_SIGNIN_HOST "accounts.kestrune.com" CACHE STRING "Sign-in service host")
set(KESTRUNE_SIGNIN_DEV_DOMAIN "signin-dev.example" CACHE STRING "Sign-in provider's development domain")
set(KESTRUNE_FILE_STORE_HOST "downloads.kestrune.com" CACHE STRING "Static file store host (update manifest)")
set(KESTRUNE_DEV_ORIGIN "http://localhost:3000" CACHE STRING "Local development origin")
set(KESTRUNE_UPDATE_PUBKEY "" CACHE STRING "Update-signing minisign public key (Base64 of the two-line key file)")
