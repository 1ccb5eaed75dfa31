/*
 * Finds the download folder and hands files to the desktop. Opening a file and falling back to its
 * folder both go through launch_default, which works on file URIs. show_in_folder asks the file
 * manager over D-Bus first, and its ShowRequest travels with the call so that on_show_items_done
 * can still open the folder when no reply comes.
 */
#include "shellkit/gtk/desktop/gtk_desktop_files.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

std::string file_uri(const std::filesystem::path& path) {
  // The conversion fails for a relative path; callers take the resulting empty string as failure.
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

Status launch_default(const std::filesystem::path& path) {
  const std::string uri = file_uri(path);
  if (uri.empty()) {
    return std::unexpected("not a local file");
  }
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return std::unexpected(error ? std::string(error->message) : "no application opens this file");
  }
  return {};
}

struct ShowRequest {
  std::filesystem::path folder;
  std::function<void()> on_failure;
};

void open_folder(const ShowRequest& request) {
  if (!launch_default(request.folder) && request.on_failure) {
    request.on_failure();
  }
}

void on_show_items_done(GObject* source, GAsyncResult* result, gpointer data) {
  // Owns the folder's path for the fallback.
  std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
  guarded("show in folder", [&] {
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    GErrorPtr error(raw_error);
    // A null reply covers every failed call, whether the service is absent, returns an error or
    // takes longer than the five seconds allowed.
    if (!reply) {
      open_folder(*request);  // no file manager service: the folder itself
    }
  });
}

}  // namespace

Result<std::filesystem::path> desktop_download_folder() {
  // An unset, empty or relative value is passed over, and the next source is tried.
  if (const char* variable = std::getenv("XDG_DOWNLOAD_DIR"); variable != nullptr && variable[0] == '/') {
    return std::filesystem::path(variable);
  }
  if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      special != nullptr && special[0] == '/') {
    return std::filesystem::path(special);
  }
  const char* home = g_get_home_dir();
  if (home == nullptr || home[0] != '/') {
    return std::unexpected("no home folder");
  }
  return std::filesystem::path(home) / "Downloads";
}

Status open_with_default_application(const std::filesystem::path& file) { return launch_default(file); }

void show_in_folder(const std::filesystem::path& file, std::function<void()> on_failure) {
  auto request = std::make_unique<ShowRequest>(ShowRequest{file.parent_path(), std::move(on_failure)});
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  const std::string uri = file_uri(file);
  // The request is still owned here, so the fallback runs directly and on_failure may be called
  // before show_in_folder returns.
  if (!bus || uri.empty()) {
    open_folder(*request);
    return;
  }
  const char* uris[] = {uri.c_str(), nullptr};
  // release() hands the request to the callback, which GIO runs once whether the call succeeds or
  // fails and which then frees it. "^as" builds the string array from the null-terminated uris,
  // copying the text, so the local strings may go when this function returns.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items_done, request.release());
}

}  // namespace shellkit::gtk
