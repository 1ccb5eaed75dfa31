// The bridge's half in the page's process: the relay's line to the window.
//
// The extension makes the bridge's isolated world when its process starts,
// so the relay the window adds to that world by name runs in this one. Each
// time the top frame's document gets that world's global object, the world
// gets one native function there, the sender: it passes its string argument
// to the window as a user message. Nothing else can call it: the page's own
// world and every sub-frame have no such name, the relay runs only in the top
// frame, and no script of the page runs in the bridge's world. Envelopes from
// the window go the other way: the relay's deliver function of the current
// top-frame document gets each one; a document between loads has no relay,
// and the envelope is lost with it.

#include "shellkit/gtk/bridge/gtk_bridge_messages.h"
#include "shellkit/gtk/web_extension/web_extension.h"

namespace {

namespace names = shellkit::gtk::bridge_messages;

WebKitScriptWorld* WORLD = nullptr;  // one per process, for its lifetime
constexpr const char* top_frame_key = "shellkit-bridge-top-frame";

// A weak reference to an object, freed with the data that holds it.
GWeakRef* new_weak_ref(gpointer object) {
  auto* ref = g_new0(GWeakRef, 1);
  g_weak_ref_init(ref, object);
  return ref;
}

void free_weak_ref(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  g_free(ref);
}

void send_to_view(const char* text, gpointer data) {
  if (text == nullptr) {
    return;
  }
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (page == nullptr) {
    return;  // the page went; its documents with it
  }
  // A user message's string is UTF-8; the engine's text of a script string
  // already is, unless it carried a lone surrogate.
  GVariant* parameters = g_utf8_validate(text, -1, nullptr) ? g_variant_new_string(text)
                                                            : g_variant_new_take_string(g_utf8_make_valid(text, -1));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(names::page_message, parameters), nullptr, nullptr,
                                       nullptr);
  g_object_unref(page);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) {
    return;
  }
  // The frame whose documents' relays get the window's envelopes.
  g_object_set_data_full(G_OBJECT(page), top_frame_key, new_weak_ref(frame), free_weak_ref);
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* sender = jsc_value_new_function(context, names::sender_name, G_CALLBACK(send_to_view), new_weak_ref(page),
                                            free_weak_ref, G_TYPE_NONE, 1, G_TYPE_STRING);
  // Neither writable, enumerable nor configurable: what the relay finds is this.
  jsc_value_object_define_property_data(global, names::sender_name, static_cast<JSCValuePropertyFlags>(0), sender);
  g_object_unref(sender);
  g_object_unref(global);
  g_object_unref(context);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), names::envelope_message) != 0) {
    return FALSE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    return TRUE;
  }
  auto* top_frame_ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(page), top_frame_key));
  auto* frame = top_frame_ref == nullptr ? nullptr : static_cast<WebKitFrame*>(g_weak_ref_get(top_frame_ref));
  if (frame == nullptr) {
    return TRUE;  // no relay has run in this page yet
  }
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, WORLD);
  g_object_unref(frame);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* deliver = jsc_value_object_get_property(global, names::deliver_name);
  if (jsc_value_is_function(deliver)) {
    JSCValue* result =
        jsc_value_function_call(deliver, G_TYPE_STRING, g_variant_get_string(parameters, nullptr), G_TYPE_NONE);
    g_object_unref(result);
    jsc_context_clear_exception(context);
  }
  g_object_unref(deliver);
  g_object_unref(global);
  g_object_unref(context);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

void shellkit::gtk::web_extension::start_page_bridge(WebKitWebExtension* extension) {
  WORLD = webkit_script_world_new_with_name(names::world_name);
  g_signal_connect(WORLD, "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
