#pragma once
// The application's embedded local pages, stored Brotli-compressed in the
// executable and served at the local origin.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shellkit {

// One embedded local asset, served at the application's local origin.
struct Asset {
  std::string mime_type;
  std::string bytes;
};
// Resolves a path of the local origin ("/index.html"); nullopt when the
// asset does not exist.
using AssetResolver = std::function<std::optional<Asset>(std::string_view path)>;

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
