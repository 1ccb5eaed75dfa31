// The embedded local fallback page, served at the local origin.

#include <gtest/gtest.h>

#include "src/settings.h"

namespace {

// Compares the decompressed page with known pieces of its text, so changing those words in the
// page means changing them here.
TEST(EmbeddedAssets, IndexIsServedDecompressedAndIsTheFallback) {
  const auto settings = kestrune::make_settings();
  ASSERT_TRUE(settings);
  const auto resolve = shellkit::make_asset_resolver(settings->assets);
  const auto index = resolve("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime_type, "text/html; charset=utf-8");
  EXPECT_TRUE(index->bytes.starts_with("<!doctype html>"));
  EXPECT_NE(index->bytes.find("There is no internet."), std::string::npos);
  EXPECT_NE(index->bytes.find("__QV_DESKTOP_URL"), std::string::npos);
  EXPECT_EQ(index->bytes.find("qv-offline-"), std::string::npos);  // no marker: the policy never admits it
  // Less than half the served size shows that the embedded bytes really are compressed.
  EXPECT_LT(settings->assets[0].brotli.size(), index->bytes.size() / 2);

  // None of these paths is the plain name of the asset, and each gets the index page, even the one
  // that climbs out with "..".
  for (const char* path : {"/", "", "/missing.js", "/index.html?x=1#y", "/../../etc/passwd"}) {
    const auto served = resolve(path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->bytes, index->bytes) << path;
  }
}

TEST(EmbeddedAssets, CorruptBytesAreNotServed) {
  const shellkit::EmbeddedAsset broken[] = {{"/index.html", "text/html", "not brotli at all"}};
  // The path does match an asset, so the refusal comes from decoding its bytes. With no assets
  // there is no index to fall back on.
  EXPECT_FALSE(shellkit::make_asset_resolver(broken)("/index.html"));
  EXPECT_FALSE(shellkit::make_asset_resolver({})("/index.html"));
  EXPECT_FALSE(shellkit::decompress_brotli(""));
}

}  // namespace
