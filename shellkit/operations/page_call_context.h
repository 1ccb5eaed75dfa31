#pragma once
// A resource operation's view of the call: the application, its backend,
// what pages made (PageResources) and the calling document.

#include "shellkit/app/app.h"
#include "shellkit/app/page_resources.h"
#include "shellkit/operations/groups.h"

namespace shellkit::operations {

// A call's view of the page's resources.
struct Context {
  explicit Context(const PageCall& page_call)
      : app(page_call.app),
        backend(page_call.backend),
        state(page_resources(page_call.app)),
        call(page_call),
        owner(owner_of(page_call)) {}

  App& app;
  Backend& backend;
  PageResources& state;
  const PageCall& call;
  const Owner owner;

  void reject(std::string error) const { call.reject(std::move(error)); }
  void fail(std::string error) const { call.reject(std::move(error)); }
  const nlohmann::json& args() const { return call.args(); }
  std::string_view command() const { return call.command(); }
  const Responder& responder() const { return call.responder(); }
};

struct Context {
  explicit Context(const PageCall& page_call)
      : app(page_call.app),
        backend(page_call.backend),
        host(page_call.backend.tray_host()),
        state(page_resources(page_call.app)),
        call(page_call),
        owner(owner_of(page_call)) {}

  App& app;
  Backend& backend;
  std::shared_ptr<TrayHost> host;
  PageResources& state;
  const PageCall& call;
  const Owner owner;

  void fail(std::string error) const { call.reject(std::move(error)); }

  // Whether the document has room for these texts (document_budget.h) in
  // place of `replaced` bytes; refuses the call when not.
  bool room_for(std::initializer_list<const nlohmann::json*> texts, std::size_t replaced = 0) const {
    std::size_t bytes = 0;
    std::size_t longest = 0;
    for (const auto* text : texts) {
      if (text->is_string()) {
        bytes += text->get_ref<const std::string&>().size();
        longest = std::max(longest, text->get_ref<const std::string&>().size());
      }
    }
    if (auto room = room_for_texts(call, bytes > replaced ? bytes - replaced : 0, longest); !room) {
      fail(room.error());
      return false;
    }
    return true;
  }
  void reject(std::string error) const { call.reject(std::move(error)); }
  const nlohmann::json& args() const { return call.args(); }
  std::string_view command() const { return call.command(); }
  const Responder& responder() const { return call.responder(); }

  // The icon's picture: a copy of an image of this document, the picture of
  // a PNG, JPEG or ICO file's bytes, or none for null.
  bool picture(const char* key, const nlohmann::json& value, TrayEntry& entry) const {
    if (value.is_null()) {
      entry.picture.reset();
      return true;
    }
    if (value.is_array()) {
      const auto bytes = bytes_arg(args(), command(), key);
      if (!bytes) {
        fail(bytes.error());
        return false;
      }
      auto decoded = backend.decode_image(*bytes);
      if (!decoded) {
        fail(decoded.error());
        return false;
      }
      if (!fits(*decoded, entry)) {
        return false;
      }
      entry.picture = std::move(*decoded);
      return true;
    }
    const RgbaImage* image =
        value.is_number_unsigned() ? state.table.find_image(value.get<ResourceId>(), owner) : nullptr;
    if (image == nullptr) {
      fail("no image with id " + value.dump());
      return false;
    }
    if (!fits(*image, entry)) {
      return false;
    }
    entry.picture = *image;
    return true;
  }

  // The document has room for the picture in place of the icon's own.
  bool fits(const RgbaImage& picture, const TrayEntry& entry) const {
    const std::size_t replaced = entry.picture ? entry.picture->rgba.size() : 0;
    const std::size_t more = picture.rgba.size() > replaced ? picture.rgba.size() - replaced : 0;
    if (auto room = state.table.room_for(owner, Holding::picture_bytes, more); !room) {
      fail(room.error());
      return false;
    }
    return true;
  }

  bool menu(const nlohmann::json& value, TrayEntry& entry) const {
    if (value.is_null()) {
      entry.menu.reset();
      return true;
    }
    const MenuEntry* menu =
        value.is_number_unsigned() ? state.table.find_menu(value.get<ResourceId>(), owner) : nullptr;
    if (menu == nullptr || !menu->holds_items()) {
      fail("no menu with id " + value.dump());
      return false;
    }
    if (auto fits = check_menu(state.table, owner, value.get<ResourceId>()); !fits) {
      fail(fits.error());
      return false;
    }
    entry.menu = value.get<ResourceId>();
    return true;
  }

  // Only a folder of the shell's own (IconFolders); it is made there, owner-only,
  // when missing, and nothing is made for a folder anywhere else.
  bool folder(const nlohmann::json& value, TrayEntry& entry) const {
    const IconFolders folders(app);
    if (value.is_null()) {
      entry.icon_folder = folders.standard();
      return true;
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() >= PATH_MAX) {
      fail("the tray's folder path is longer than " + std::to_string(PATH_MAX - 1) + " bytes");
      return false;
    }
    const std::filesystem::path path = text;
    if (!path.is_absolute()) {
      fail("the tray's folder must be an absolute path");
      return false;
    }
    const std::filesystem::path normal = path.lexically_normal();
    const auto root = folders.root_of(normal);
    if (!root) {
      fail(folders.refusal());
      return false;
    }
    // Checked before anything is made: a page cannot grow a deep tree there.
    const auto below = normal.lexically_relative(*root);
    if (std::distance(below.begin(), below.end()) > static_cast<std::ptrdiff_t>(max_tray_folder_depth)) {
      fail("the tray's folder lies at most " + std::to_string(max_tray_folder_depth) +
           " levels below the shell's runtime or cache folder");
      return false;
    }
    if (const auto made = make_folder_under(*root, normal); !made) {
      fail("the tray's folder cannot be used: " + made.error());
      return false;
    }
    entry.icon_folder = normal;
    return true;
  }
};

}  // namespace shellkit::operations
