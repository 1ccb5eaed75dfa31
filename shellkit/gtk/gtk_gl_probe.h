#pragma once
// Which GL the web engine would render with. WebKitGTK renders through EGL:
// on the GPU's render node when there is one, else on Mesa's software
// rasterizer. The probe asks EGL for a display of the same kind (Mesa's
// surfaceless platform, which picks the render node's driver and falls back
// to software exactly when the engine would; the default display where that
// platform is missing), makes a GLES 2 context current without a window, and
// reads GL_RENDERER.
//
// Loading a GL driver is slow (Mesa's llvmpipe brings LLVM: 0.1 to 1 s on a
// busy machine), so the cases that need no driver are decided first: Mesa
// told to render in software (LIBGL_ALWAYS_SOFTWARE), and a machine with no
// GPU device at all (no DRM render node, no NVIDIA device), where every GL is
// a software one.

#include <future>
#include <optional>
#include <thread>

#include "shellkit/app/rendering_path.h"

namespace shellkit::gtk {

// Any thread; touches no GTK or X state of the caller (the probe opens and
// closes its own EGL display). Never throws: a failure is a GlRenderer
// without a name, with the reason.
GlRenderer probe_gl_renderer();

// True when some GPU device node exists: a DRM render node (/dev/dri/renderD*)
// or the NVIDIA driver's device, which works without one.
bool has_gpu_device();

// The rendering path for this process: the application's choice when it
// makes one, else off without a GPU device or with Mesa forced to software,
// else the probe's verdict. The probe runs on a thread of its own
// from construction (loading a GL driver takes tens of milliseconds, which
// overlap the toolkit's start); get() waits for it, when the first web view is
// made. The thread is joined when the choice goes. UI thread only.
class CompositingChoice {
 public:
  explicit CompositingChoice(std::optional<Compositing> decided);
  ~CompositingChoice();
  CompositingChoice(const CompositingChoice&) = delete;
  CompositingChoice& operator=(const CompositingChoice&) = delete;

  Compositing get();

 private:
  std::optional<Compositing> m_chosen;
  std::future<Compositing> m_verdict;
  std::thread m_probe;
};

}  // namespace shellkit::gtk
