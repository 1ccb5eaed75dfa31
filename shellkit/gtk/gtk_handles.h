#pragma once
// Owning handles for the GLib-family C objects the GTK backend holds: a
// reference to a GObject, a GError, a g_malloc'd string, a GVariant, and a
// signal connection that is disconnected when its handle goes.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shellkit::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Owns one reference. Take over a reference you were given with adopt(); add
// one of your own with retain().
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Owns a new GVariant whose reference may still be floating (g_variant_new_*,
// g_variant_dict_end, builders). Pass it to functions that only borrow their
// argument: WebKit's webkit_web_view_call_async_javascript_function reads its
// arguments but never sinks them, so a floating one handed to it is never freed.
inline GVariantPtr sink(GVariant* variant) { return GVariantPtr(variant ? g_variant_ref_sink(variant) : nullptr); }

// One signal handler on one object. The handle keeps its own reference to the
// object, so disconnecting on destruction is always safe.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data,
                   GConnectFlags flags = static_cast<GConnectFlags>(0))
      : m_instance(retain(G_OBJECT(instance))),
        m_handler(g_signal_connect_data(instance, signal, callback, data, nullptr, flags)) {}
  SignalConnection(SignalConnection&& other) noexcept
      : m_instance(std::move(other.m_instance)), m_handler(std::exchange(other.m_handler, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      m_instance = std::move(other.m_instance);
      m_handler = std::exchange(other.m_handler, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (m_instance && m_handler != 0 && g_signal_handler_is_connected(m_instance.get(), m_handler)) {
      g_signal_handler_disconnect(m_instance.get(), m_handler);
    }
    m_handler = 0;
    m_instance.reset();
  }

 private:
  GObjectPtr<GObject> m_instance;
  gulong m_handler = 0;
};

}  // namespace shellkit::gtk
