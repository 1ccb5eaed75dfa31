/*
 * Decides between accelerated and unaccelerated compositing from two independent inputs: an
 * override text, and the renderer name a GL probe found. Both are compared in lower case. The
 * functions do not call one another across the two inputs, so the caller has to ask
 * compositing_override first and use compositing_for when it returns nullopt.
 */
#include "shellkit/app/rendering_path.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shellkit {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF,
  // which plain char can hold.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<Compositing> compositing_override(const char* value) {
  if (value == nullptr) {
    return std::nullopt;
  }
  const std::string text = lowered(value);
  if (text == "on" || text == "1") {
    return Compositing::accelerated;
  }
  if (text == "off" || text == "0") {
    return Compositing::off;
  }
  return std::nullopt;
}

bool is_software_renderer(std::string_view renderer) {
  static constexpr std::array software = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};
  const std::string name = lowered(renderer);
  // Matches anywhere in the name, because drivers add details around the word, as in "llvmpipe
  // (LLVM, 256 bits)".
  return std::ranges::any_of(software, [&](const char* word) { return name.find(word) != std::string::npos; });
}

Compositing compositing_for(const GlRenderer& renderer) {
  if (!renderer.name || is_software_renderer(*renderer.name)) {
    return Compositing::off;
  }
  return Compositing::accelerated;
}

}  // namespace shellkit
