// Pictures a page makes from raw pixels, from a PNG, JPEG or ICO file's
// bytes or from such a file, and reads back. Bytes travel as arrays of
// numbers 0..255.

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/reply.h"
#include "shellkit/operations/resources.h"

namespace shellkit::operations {

// Turns a page's pixels or image files into entries of the resource table and reads them back by
// id. The operations that make an image end in keep, which rejects with the image's error or adds
// it under the calling owner and resolves with the new id. Raw pixels go through make_rgba_image,
// file contents through backend.decode_image. The argument helpers reject the call before they
// return nullopt, so their callers return without answering again.
std::optional<std::vector<std::uint8_t>> bytes_arg(const Invocation& call, const char* key) {
  const auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_array()) {
    reject_arg(call, key, "an array of bytes");
    return std::nullopt;
  }
  // Checked before the reserve, so an oversized array is refused without a second buffer for it.
  if (it->size() > image_limits::max_bytes) {
    call.responder.reject("image data larger than 64 MiB");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(it->size());
  for (const auto& b : *it) {
    // The type is tested before the value is read: a negative or fractional number fails the first
    // test, 256 the second.
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) {
      reject_arg(call, key, "an array of bytes");
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return bytes;
}

namespace {

// Compares at 64 bits before the cast, so 4294967297 is refused and not wrapped to 1. Zero passes
// here and is left to make_rgba_image.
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
  call.responder.resolve(state.table.add(owner, std::move(*image)));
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
    // Height is read only once width has passed, so a call with both wrong is rejected once.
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
    auto bytes = read_image_file(it->get<std::string>());
    if (!bytes) {
      call.responder.reject(bytes.error());
      return true;
    }
    keep(state, call, owner, backend.decode_image(*bytes));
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
      call.responder.resolve(json(image->rgba));
    }
    return true;
  }
  return false;
}

}  // namespace shellkit::operations
