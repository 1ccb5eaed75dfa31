// Pictures a page makes from raw pixels, from a PNG, JPEG or ICO file's
// bytes or from such a file, and reads back. Bytes travel as arrays of
// numbers 0..255.

#include <charconv>

#include "shellkit/app/app.h"
#include "shellkit/app/page_resources.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/reply.h"

namespace shellkit::operations {

arguments::Decoded<std::vector<std::uint8_t>> bytes_arg(const nlohmann::json& args, std::string_view command,
                                                        std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_array()) {
    return std::unexpected(arguments::refusal(args, key, command, "an array of bytes"));
  }
  if (it->size() > image_limits::max_bytes) {
    return std::unexpected("image data larger than " + std::string(image_limits::max_bytes_text));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(it->size());
  for (const auto& b : *it) {
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) {
      return std::unexpected(arguments::refusal(args, key, command, "an array of bytes"));
    }
    bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return bytes;
}

namespace {

constexpr std::string_view permission = "image:default";

auto bytes(std::string_view key) {
  return described(
      [key](const nlohmann::json& args, std::string_view command) { return bytes_arg(args, command, key); },
      {key, "an array of bytes",
       "required; `image data larger than " + std::string(image_limits::max_bytes_text) + "` over that"});
}

constexpr std::string_view side_expected = "a whole number of pixels up to 16384";

auto side(std::string_view key) {
  const auto decode = [key](const nlohmann::json& args, std::string_view command) -> arguments::Decoded<std::uint32_t> {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > image_limits::max_side) {
      return std::unexpected(arguments::refusal(args, key, command, side_expected));
    }
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  };
  return described(decode, {key, side_expected, "required"});
}

// A picture of the calling document, by its "rid".
arguments::Decoded<const RgbaImage*> find_image(const PageCall& c) {
  const auto id = arguments::unsigned_integer("rid", "a resource id")(c.args(), c.command());
  if (!id) {
    return std::unexpected(id.error());
  }
  const RgbaImage* found = c.app.page_resources().table.find_image(*id, owner_of(c));
  if (found == nullptr) {
    return std::unexpected("no image with id " + std::to_string(*id));
  }
  return found;
}
const auto picture = described(find_image, {"rid", "an image's resource id",
                                            "required; `no image with id <rid>` when the calling document has none"});

void keep(PageResources& state, const Responder& responder, const Owner& owner, Result<RgbaImage> image) {
  if (!image) {
    responder.reject(image.error());
    return;
  }
  if (auto room = state.table.room_for(owner, Holding::picture_bytes, image->rgba.size()); !room) {
    responder.reject(room.error());
    return;
  }
  responder.resolve(state.table.add(owner, std::move(*image)));
}

void keep(const PageCall& c, Result<RgbaImage> image) {
  keep(c.app.page_resources(), c.responder(), owner_of(c), std::move(image));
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

std::span<const Operation> image_operations() {
  static const Operation table[] = {
      operation(
          "image.new", permission,
          [](const PageCall& c, std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
            keep(c, make_rgba_image(width, height, std::move(rgba)));
          },
          bytes("rgba"), side("width"), side("height")),
      operation(
          "image.from_bytes", permission,
          [](const PageCall& c, const std::vector<std::uint8_t>& bytes) { keep(c, c.backend.decode_image(bytes)); },
          bytes("bytes")),
      operation(
          "image.from_path", permission,
          [](const PageCall& c, const std::string& path) {
            // Read on the blocking pool; decoded and kept on the UI thread,
            // for the document that asked if it is still the window's.
            std::weak_ptr<App> weak = c.app.weak_from_this();
            Backend* desktop = &c.backend;  // the application's, alive while it is
            c.app.blocking_pool().spawn([weak, desktop, responder = c.responder(), owner = owner_of(c), path] {
              auto bytes = read_image_file(path);
              auto app_now = weak.lock();
              if (!app_now) {
                return;
              }
              app_now->post([weak, desktop, responder, owner, bytes = std::move(bytes)]() mutable {
                auto live = weak.lock();
                if (!live || !live->current_document(owner.window, owner.document)) {
                  return;  // the document is gone: nobody waits for the picture
                }
                if (!bytes) {
                  responder.reject(bytes.error());
                  return;
                }
                // Not a picture is as unusable as no file: the answer says nothing more.
                auto decoded = desktop->decode_image(*bytes);
                keep(live->page_resources(), responder, owner,
                     decoded ? std::move(decoded)
                             : Result<RgbaImage>(std::unexpected(std::string(image_limits::unusable_file))));
              });
            });
          },
          arguments::string("path")),
      operation(
          "image.rgba", permission,
          [](const PageCall& c, const RgbaImage* image) { c.responder().resolve_text(json_array_text(image->rgba)); },
          picture),
      operation(
          "image.size", permission,
          [](const PageCall& c, const RgbaImage* image) {
            c.responder().resolve(to_json(Size{image->width, image->height}));
          },
          picture),
  };
  return table;
}

}  // namespace shellkit::operations
