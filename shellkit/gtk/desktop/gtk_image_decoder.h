#pragma once
// Picture files to pixels with GdkPixbuf: PNG, JPEG and ICO only (the
// loaders for other formats are never handed a page's bytes past their
// first bytes), within the limits of image.h.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shellkit/image/image.h"

namespace shellkit::gtk {

std::expected<RgbaImage, std::string> decode_image(const std::vector<std::uint8_t>& bytes);

}  // namespace shellkit::gtk
