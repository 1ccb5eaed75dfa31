/*
 * Builds the web context on folders named after the application's identifier, or in memory when
 * those cannot be prepared. The outcome of the preparation is used twice: it picks the kind of
 * data manager, and it decides whether cookies get a file.
 */
#include "shellkit/gtk/gtk_website_data.h"

#include "shellkit/support/private_folder.h"
#include "shellkit/support/startup_trace.h"

namespace shellkit::gtk {

namespace {

// Makes the folders and the cookie store's file owner-only and writable.
Status prepare(const WebsiteDataFolders& folders) {
  // The first failure ends the preparation, so the caller gets one reason, and the cookie file is
  // tried only once its folder is there.
  if (auto made = make_private_folder(folders.data); !made) {
    return made;
  }
  if (auto made = make_private_folder(folders.cache); !made) {
    return made;
  }
  // Made before the engine opens it: SQLite would create it by the umask.
  return make_private_file(folders.data / cookie_store_file);
}

}  // namespace

WebsiteDataFolders website_data_folders(const std::string& identifier) {
  return {std::filesystem::path(g_get_user_data_dir()) / identifier,
          std::filesystem::path(g_get_user_cache_dir()) / identifier};
}

GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier) {
  const WebsiteDataFolders folders = website_data_folders(identifier);
  // An empty identifier is turned down before prepare runs: joined to the base directory it would
  // name the user's whole data folder, and prepare would change the access to that.
  const Status prepared =
      identifier.empty() ? Status(std::unexpected("the application has no identifier")) : prepare(folders);
  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (prepared) {
    manager = adopt(webkit_website_data_manager_new("base-data-directory", folders.data.c_str(), "base-cache-directory",
                                                    folders.cache.c_str(), nullptr));
  } else {
    g_warning("shellkit: website data (cookies, storage) is kept in memory for this run only: %s",
              prepared.error().c_str());
    manager = adopt(webkit_website_data_manager_new_ephemeral());
  }
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager.get());
  if (prepared) {
    webkit_cookie_manager_set_persistent_storage(cookies, (folders.data / cookie_store_file).c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  // Set on either kind of manager, and before the context is made, so no page loads under another
  // policy.
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  GObjectPtr<WebKitWebContext> context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  startup_trace::mark("web-context");
  return context;
}

}  // namespace shellkit::gtk
