/*
 * Finds out which GL renderer EGL gives this process and turns that into a compositing choice. A
 * short-lived session opens a display, makes a context current, reads the renderer's name and
 * undoes it all when it is destroyed. The choice first tries the answers that need no driver, and
 * only then starts the probe on a thread, whose verdict comes back through a future. The first
 * call that needs the verdict waits for it and keeps it.
 */
#include "shellkit/gtk/gtk_gl_probe.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace shellkit::gtk {

namespace {

// GL_RENDERER and glGetString, looked up through EGL so the program links no
// GL library of its own (the engine already links libEGL).
constexpr unsigned GL_RENDERER_NAME = 0x1F01;
using GetString = const unsigned char* (*)(unsigned);

// Matches whole space-separated words, since one extension's name can begin another's: looking for
// "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image" passes over the first hit, which is
// followed by '_', and accepts the second. A null list, which EGL returns when the query fails,
// counts as empty.
bool has_extension(const char* list, const char* name) {
  if (list == nullptr) {
    return false;
  }
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
      return true;
    }
  }
  return false;
}

// An initialized EGL display, terminated when it goes, with the context and
// surface made on it.
class EglSession {
 public:
  EglSession() = default;
  EglSession(const EglSession&) = delete;
  EglSession& operator=(const EglSession&) = delete;
  ~EglSession() {
    if (m_display == EGL_NO_DISPLAY) {
      return;
    }
    // The context is released first, because EGL puts off destroying a context or surface while it
    // is current.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT) {
      eglDestroyContext(m_display, m_context);
    }
    if (m_surface != EGL_NO_SURFACE) {
      eglDestroySurface(m_display, m_surface);
    }
    // A display can be held without being initialized, when eglInitialize failed.
    if (m_initialized) {
      eglTerminate(m_display);
    }
    eglReleaseThread();
  }

  GlRenderer probe() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (has_extension(client, "EGL_MESA_platform_surfaceless")) {
      m_display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (m_display == EGL_NO_DISPLAY) {
      m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    }
    if (m_display == EGL_NO_DISPLAY) {
      return none("no EGL display");
    }
    if (eglInitialize(m_display, nullptr, nullptr) != EGL_TRUE) {
      return none("EGL could not be initialized");
    }
    m_initialized = true;
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
      return none("no OpenGL ES");
    }
    const bool surfaceless = has_extension(eglQueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    // The surface type is always given, because leaving it out makes EGL ask for window support; 0
    // asks for no kind of surface.
    const EGLint config_wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                    surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    // EGL reports success even when no configuration matches, so the count is checked too.
    if (eglChooseConfig(m_display, config_wanted, &config, 1, &found) != EGL_TRUE || found < 1) {
      return none("no EGL configuration for OpenGL ES 2");
    }
    const EGLint context_wanted[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, context_wanted);
    if (m_context == EGL_NO_CONTEXT) {
      return none("no OpenGL ES 2 context");
    }
    if (!surfaceless) {
      const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      m_surface = eglCreatePbufferSurface(m_display, config, size);
      if (m_surface == EGL_NO_SURFACE) {
        return none("no EGL surface");
      }
    }
    // Without a pbuffer m_surface is still EGL_NO_SURFACE, which EGL_KHR_surfaceless_context
    // allows here.
    if (eglMakeCurrent(m_display, m_surface, m_surface, m_context) != EGL_TRUE) {
      return none("the OpenGL ES context could not be made current");
    }
    const auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    const unsigned char* name = get_string != nullptr ? get_string(GL_RENDERER_NAME) : nullptr;
    if (name == nullptr || *name == '\0') {
      return none("GL names no renderer");
    }
    // The name is copied because GL owns the string and the session's end tears down its context.
    return {std::string(reinterpret_cast<const char*>(name)), {}};
  }

 private:
  static GlRenderer none(std::string problem) { return {std::nullopt, std::move(problem)}; }

  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_context = EGL_NO_CONTEXT;
  EGLSurface m_surface = EGL_NO_SURFACE;
  bool m_initialized = false;
};

}  // namespace

GlRenderer probe_gl_renderer() {
  try {
    EglSession session;
    return session.probe();
  } catch (...) {
    return {std::nullopt, "the GL probe failed"};
  }
}

bool has_gpu_device() {
  std::error_code error;
  if (std::filesystem::exists("/dev/nvidiactl", error)) {
    return true;
  }
  // A missing /dev/dri sets the error and ends the loop, giving false. "renderD128" counts as a
  // device, "card0" does not.
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) {
      return true;
    }
  }
  return false;
}

CompositingChoice::CompositingChoice(std::optional<Compositing> decided) {
  // Assigns, then tests whether a value is present, so a decided Compositing::off also ends here.
  if ((m_chosen = decided)) {
    return;
  }
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty and "0" do not force software; "1" does, without looking for devices.
  if ((software != nullptr && *software != '\0' && std::strcmp(software, "0") != 0) || !has_gpu_device()) {
    m_chosen = Compositing::off;
    return;
  }
  std::packaged_task<Compositing()> probe([] { return compositing_for(probe_gl_renderer()); });
  m_verdict = probe.get_future();
  try {
    m_probe = std::thread(std::move(probe));
  } catch (...) {
    m_chosen = Compositing::off;  // no thread to spare: the choice that is safe everywhere
  }
}

CompositingChoice::~CompositingChoice() {
  // Not joinable when no probe was started or get() has already joined it; destroying a joinable
  // std::thread would end the process.
  if (m_probe.joinable()) {
    m_probe.join();
  }
}

Compositing CompositingChoice::get() {
  // A future yields its value only once, so the verdict is stored for later calls.
  if (!m_chosen) {
    m_chosen = m_verdict.get();
    m_probe.join();
  }
  return *m_chosen;
}

}  // namespace shellkit::gtk
