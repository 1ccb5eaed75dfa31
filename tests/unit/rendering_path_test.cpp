// The rendering path: the environment override and the renderer names that
// mean a software GL.

#include <gtest/gtest.h>

#include "shellkit/app/rendering_path.h"

namespace {

using shellkit::Compositing;
using shellkit::GlRenderer;

TEST(RenderingPath, Override) {
  const struct {
    const char* value;
    std::optional<Compositing> expected;
  } cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"on", Compositing::accelerated},
      {"ON", Compositing::accelerated},
      {"1", Compositing::accelerated},
      {"off", Compositing::off},
      {"Off", Compositing::off},
      {"0", Compositing::off},
      {"auto", std::nullopt},
      {"yes", std::nullopt},
      {" on", std::nullopt},
  };
  for (const auto& c : cases) {
    // A null pointer cannot be turned into the trace text, so the unset case gets a name of its
    // own.
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    EXPECT_EQ(shellkit::compositing_override(c.value), c.expected);
  }
}

TEST(RenderingPath, RendererDecides) {
  const struct {
    std::optional<std::string> renderer;
    Compositing expected;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::off},
      {"softpipe", Compositing::off},
      {"Mesa OffScreen / swrast", Compositing::off},
      {"Software Rasterizer", Compositing::off},
      {"Google SwiftShader", Compositing::off},
      {std::nullopt, Compositing::off},  // no usable GL at all
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::accelerated},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", Compositing::accelerated},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", Compositing::accelerated},
      {"virgl (Intel(R) Iris(R) Xe Graphics)", Compositing::accelerated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.renderer.value_or("(none)"));
    // The second field is the reason why there is no renderer, so it is empty whenever a name is
    // present.
    EXPECT_EQ(shellkit::compositing_for(GlRenderer{c.renderer, c.renderer ? "" : "no EGL display"}), c.expected);
  }
}

}  // namespace
