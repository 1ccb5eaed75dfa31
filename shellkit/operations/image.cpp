// Pictures a page makes from raw pixels, from a PNG, JPEG or ICO file's
// bytes or from such a file, and reads back. Bytes travel as arrays of
// numbers 0..255.

#include <charconv>

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/reply.h"
#include "shellkit/operations/resources.h"

namespace shellkit::operations {

std::optional<std::vector<std::uint8_t>> bytes_arg(const Invocation& call, const char* key) {
  const auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_array()) {
    reject_arg(call, key, "an array of bytes");
    return std::nullopt;
  }
  if (it->size() > image_limits::max_bytes) {
    call.responder.reject("image data larger than " + std::string(image_limits::max_bytes_text));
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(it->size());
  for (const auto& b : *it) {
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) {
      reject_arg(call, key, "an array of bytes");
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return bytes;
}

namespace {

std::optional<std::uint32_t> side_arg(const Invocation& call, const char* key) {
  const auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > image_limits::max_side) {
    reject_arg(call, key, "a whole number of pixels up to 16384");
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

void keep(PageResources& state, const Invocation& call, const Owner& owner, Result<RgbaImage> image) {
  if (!image) {
    call.responder.reject(image.error());
    return;
  }
  if (auto room = state.table.room_for(owner, Holding::picture_bytes, image->rgba.size()); !room) {
    call.responder.reject(room.error());
    return;
  }
  call.responder.resolve(state.table.add(owner, std::move(*image)));
}

// The bytes as a JSON array of numbers, written directly: a picture's worth
// of JSON values would take sixteen times its size.
std::string json_array_text(const PixelBytes& bytes) {
  std::string text;
  text.reserve(bytes.size() * 4 + 2);
  text += '[';
  char digits[4];
  bool first = true;
  for (const std::uint8_t byte : bytes) {
    if (!first) {
      text += ',';
    }
    first = false;
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, byte);
    text.append(digits, end);
  }
  text += ']';
  return text;
}

}  // namespace

bool serve_image(App& app, Backend& backend, const Invocation& call, const Owner& owner) {
  const std::string_view cmd = call.command;
  PageResources& state = app.page_resources();
  if (cmd == "image.new") {
    auto rgba = bytes_arg(call, "rgba");
    if (!rgba) {
      return true;
    }
    const auto width = side_arg(call, "width");
    const auto height = width ? side_arg(call, "height") : std::nullopt;
    if (height) {
      keep(state, call, owner, make_rgba_image(*width, *height, std::move(*rgba)));
    }
    return true;
  }
  if (cmd == "image.from_bytes") {
    if (auto bytes = bytes_arg(call, "bytes")) {
      keep(state, call, owner, backend.decode_image(*bytes));
    }
    return true;
  }
  if (cmd == "image.from_path") {
    const auto it = call.args.find("path");
    if (it == call.args.end() || !it->is_string()) {
      reject_arg(call, "path", "a string");
      return true;
    }
    // Read on the blocking pool; decoded and kept on the UI thread, for the
    // document that asked if it is still the window's.
    std::weak_ptr<App> weak = app.weak_from_this();
    Backend* desktop = &backend;  // the application's, alive while it is
    app.blocking_pool().spawn([weak, desktop, call, owner, path = it->get<std::string>()] {
      auto bytes = read_image_file(path);
      auto app_now = weak.lock();
      if (!app_now) {
        return;
      }
      app_now->post([weak, desktop, call, owner, bytes = std::move(bytes)]() mutable {
        auto live = weak.lock();
        if (!live || !live->current_document(owner.window, owner.document)) {
          return;  // the document is gone: nobody waits for the picture
        }
        if (!bytes) {
          call.responder.reject(bytes.error());
          return;
        }
        // Not a picture is as unusable as no file: the answer says nothing more.
        auto decoded = desktop->decode_image(*bytes);
        keep(live->page_resources(), call, owner,
             decoded ? std::move(decoded)
                     : Result<RgbaImage>(std::unexpected(std::string(image_limits::unusable_file))));
      });
    });
    return true;
  }
  if (cmd == "image.rgba" || cmd == "image.size") {
    const auto it = call.args.find("rid");
    if (it == call.args.end() || !it->is_number_unsigned()) {
      reject_arg(call, "rid", "a resource id");
      return true;
    }
    const RgbaImage* image = state.table.find_image(it->get<ResourceId>(), owner);
    if (image == nullptr) {
      call.responder.reject("no image with id " + std::to_string(it->get<ResourceId>()));
    } else if (cmd == "image.size") {
      call.responder.resolve(to_json(Size{image->width, image->height}));
    } else {
      call.responder.resolve_text(json_array_text(image->rgba));
    }
    return true;
  }
  return false;
}

}  // namespace shellkit::operations
