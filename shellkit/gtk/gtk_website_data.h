#pragma once
// Where the web engine keeps what sites store: one website data manager for
// the whole application, its data (cookies in a SQLite store, local storage,
// IndexedDB, service workers) under $XDG_DATA_HOME/<identifier>/ and its
// caches under $XDG_CACHE_HOME/<identifier>/, both owner-only, the cookie
// store's file too. Third-party cookies are refused.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

// The cookie store's file in the data folder.
inline constexpr const char* cookie_store_file = "cookies.sqlite";

struct WebsiteDataFolders {
  std::filesystem::path data;   // $XDG_DATA_HOME/<identifier>
  std::filesystem::path cache;  // $XDG_CACHE_HOME/<identifier>
};

// The folders for the identifier, after GLib's reading of the XDG variables
// (~/.local/share and ~/.cache without them).
WebsiteDataFolders website_data_folders(const std::string& identifier);

// The engine's context on the website data manager of the identifier's
// folders. When they cannot be made owner-only and written (a read-only
// home, a full disk), the context keeps everything in memory for this run
// and the reason is logged once. UI thread, before any web view exists.
GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier);

}  // namespace shellkit::gtk
