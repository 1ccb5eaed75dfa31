// A page's picture bytes through the desktop decoder and the raw-pixel
// check: nothing crashes, and whatever decodes is within the limits and
// consistent.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shellkit/gtk/desktop/gtk_image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  if (auto decoded = shellkit::gtk::decode_image(bytes)) {
    if (decoded->width == 0 || decoded->height == 0 || decoded->width > shellkit::image_limits::max_side ||
        decoded->height > shellkit::image_limits::max_side ||
        decoded->rgba.size() != std::size_t{decoded->width} * decoded->height * 4) {
      std::abort();
    }
  }
  if (size >= 2) {
    const auto made = shellkit::make_rgba_image(data[0], data[1], std::vector<std::uint8_t>(data + 2, data + size));
    if (made && made->rgba.size() != std::size_t{made->width} * made->height * 4) {
      std::abort();
    }
  }
  return 0;
}
