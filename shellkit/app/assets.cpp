/*
 * Serves embedded pages from a table of compressed assets. The resolver picks an entry by path and
 * unpacks it afresh on every request, keeping no decompressed copy.
 */
#include "shellkit/app/assets.h"

#include <brotli/decode.h>

#include <memory>
#include <vector>

namespace shellkit {

std::optional<std::string> decompress_brotli(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) {
    return std::nullopt;
  }
  std::string out;
  auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t available_in = compressed.size();
  std::vector<std::uint8_t> buffer(16384);
  while (true) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Only the filled part of the buffer is appended, so 40000 bytes of output take at least three
    // passes.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      return out;
    }
    // Input that runs out before the stream ends is truncated, and empty input ends here too;
    // without this check the loop would never finish.
    if (result == BROTLI_DECODER_RESULT_ERROR ||
        (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && available_in == 0)) {
      return std::nullopt;
    }
  }
}

AssetResolver make_asset_resolver(std::span<const EmbeddedAsset> assets) {
  // Copies the entries but not the text they view, which must outlive the resolver.
  std::vector<EmbeddedAsset> table(assets.begin(), assets.end());
  return [table = std::move(table)](std::string_view path) -> std::optional<Asset> {
    // "/a.js?v=2" becomes "/a.js"; with neither mark the whole path stays.
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path == "/") {
      path = "/index.html";
    }
    const EmbeddedAsset* found = nullptr;
    const EmbeddedAsset* fallback = nullptr;
    // The scan runs to the end, so the last of duplicate paths wins.
    for (const auto& asset : table) {
      if (asset.path == path) {
        found = &asset;
      }
      if (asset.path == "/index.html") {
        fallback = &asset;
      }
    }
    const EmbeddedAsset* serve = found ? found : fallback;
    if (serve == nullptr) {
      return std::nullopt;
    }
    auto bytes = decompress_brotli(serve->brotli);
    if (!bytes) {
      return std::nullopt;
    }
    return Asset{std::string(serve->mime_type), std::move(*bytes)};
  };
}

}  // namespace shellkit
