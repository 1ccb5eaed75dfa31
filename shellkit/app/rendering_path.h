#pragma once
// How the web views draw: with the engine's accelerated (GL) compositing, or
// without it. Accelerated compositing pays off only on a GPU; on a software GL
// (llvmpipe and the like: virtual machines, remote sessions, machines without
// working drivers) it costs memory and start-up time for nothing, so it is
// chosen at start from the GL the engine would use, unless the environment
// says otherwise.

#include <optional>
#include <string>
#include <string_view>

namespace shellkit {

enum class Compositing { accelerated, off };

// What the GL probe found: the renderer's name, or that there is no usable GL.
struct GlRenderer {
  std::optional<std::string> name;  // GL_RENDERER; nullopt: no GL to use
  std::string problem;              // why there is none, when there is none
};

// An override's value read (an environment switch's, say): "on" (accelerated
// compositing) or "off"; anything else, or nothing (nullptr), does not decide
// and leaves the choice to the probe.
std::optional<Compositing> compositing_override(const char* value);

// True for the renderer names of software rasterizers (Mesa's llvmpipe,
// softpipe and swrast, "Software Rasterizer", SwiftShader).
bool is_software_renderer(std::string_view renderer);

// The choice for a probe's result: accelerated only on a hardware renderer.
Compositing compositing_for(const GlRenderer& renderer);

}  // namespace shellkit
