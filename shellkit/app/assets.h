#pragma once
// The application's embedded local pages, stored Brotli-compressed in the
// executable and served at the local origin.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shellkit/app/backend.h"

namespace shellkit {

struct EmbeddedAsset {
  std::string_view path;       // "/index.html"
  std::string_view mime_type;  // "text/html; charset=utf-8"
  std::string_view brotli;     // the compressed bytes
};

// Decompresses one asset; nullopt when the bytes are not valid Brotli.
std::optional<std::string> decompress_brotli(std::string_view compressed);

// Serves the assets by path: "/" is "/index.html", a query or fragment is
// ignored, and a path that names no asset falls back to "/index.html" (when
// there is one).
AssetResolver make_asset_resolver(std::span<const EmbeddedAsset> assets);

}  // namespace shellkit
