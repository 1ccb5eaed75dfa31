#include "shellkit/gtk/bridge/gtk_page_relay.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shellkit/app/ui_texts.h"
#include "shellkit/bridge/bridge_protocol.h"
#include "shellkit/gtk/bridge/gtk_bridge_messages.h"
#include "shellkit/gtk/bridge/gtk_bridge_scripts.h"
#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/support/json_strict.h"

namespace shellkit::gtk {

namespace {

namespace names = bridge_messages;

void on_function_returned(GObject* source, GAsyncResult* result, gpointer) {
  GError* raw_error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
  GErrorPtr error(raw_error);
  if (value != nullptr) {
    g_object_unref(value);
  }
}

// The relay with the message limit it enforces in the page's process.
std::string relay_script() {
  const std::string limited =
      fill_text(scripts::bridge_relay, "SHELLKIT_MAX_MESSAGE_BYTES", std::to_string(bridge::max_message_bytes));
  const std::string named = fill_text(limited, "SHELLKIT_SENDER", nlohmann::json(names::sender_name).dump());
  const std::string delivering = fill_text(named, "SHELLKIT_DELIVER", nlohmann::json(names::deliver_name).dump());
  return fill_text(delivering, "SHELLKIT_OVERSIZED_ERROR", nlohmann::json(bridge::oversized_error).dump());
}

}  // namespace

void call_script_function(WebKitWebView* view, std::string_view body, const char* world, const char* name,
                          const char* value, GCancellable* cancellable) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, name, g_variant_new_string(value));
  // The engine only reads the arguments: they are ours to free, once per call.
  const GVariantPtr argument_values = sink(g_variant_dict_end(&arguments));
  webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()),
                                                 argument_values.get(), world, nullptr, cancellable,
                                                 on_function_returned, nullptr);
}

void add_document_start_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  const std::string text(source);  // WebKit wants a NUL-terminated copy
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

PageRelay::PageRelay(WebKitUserContentManager* manager, MessageHandler on_message)
    : m_on_message(std::move(on_message)) {
  // The page API (which the window adds with the page's other
  // document-start scripts) hands its line over while it runs.
  add_document_start_script(manager, relay_script(), names::world_name);
}

Status PageRelay::deliver(WebKitWebView* view, const std::string& message) {
  // GVariant strings must be valid UTF-8 without NUL bytes; the envelope is JSON text.
  if (!g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr)) {
    return std::unexpected("envelope is not valid UTF-8 text");
  }
  // A document between loads has no relay yet; the envelope is lost with it.
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(names::envelope_message, g_variant_new_string(message.c_str())), nullptr, nullptr,
      nullptr);
  return {};
}

bool PageRelay::take_message(WebKitUserMessage* user_message) {
  if (g_strcmp0(webkit_user_message_get_name(user_message), names::page_message) != 0) {
    return false;
  }
  guarded("bridge message", [&] {
    GVariant* parameters = webkit_user_message_get_parameters(user_message);
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
      return;
    }
    // {"document":{"url":..,"id":..}, "hello":true | "envelope":true}, written by the
    // relay, and after a line break the envelope's text, which the relay reads itself.
    const std::string_view whole(g_variant_get_string(parameters, nullptr));
    const std::size_t split = std::min(whole.find('\n'), whole.size());
    const auto message = parse_json_bounded(whole.substr(0, split));
    if (!message.is_object()) {
      return;
    }
    const auto document = message.find("document");
    if (document == message.end() || !document->is_object()) {
      return;
    }
    const auto url = document->find("url");
    const auto id = document->find("id");
    if (url == document->end() || !url->is_string() || id == document->end() || !id->is_string()) {
      return;
    }
    const PageDocument sender{url->get<std::string>(), id->get<std::string>()};
    if (message.value("envelope", false) && split < whole.size()) {
      m_on_message(sender, whole.substr(split + 1));
    } else if (message.value("hello", false)) {
      m_on_message(sender, std::nullopt);
    }
  });
  return true;
}

}  // namespace shellkit::gtk
