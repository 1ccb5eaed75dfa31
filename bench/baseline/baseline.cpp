// kestrune_baseline: a bare WebKitGTK window with one web view and nothing
// else, the yardstick the shell is compared with (start-up to a loaded page,
// memory of the process tree, bridge round trip, idle wake-ups).
//
//   kestrune_baseline [--exit-after-load] [--bridge] [--menu-bar] [--no-compositing] URL
//
// Prints "loaded_ms <ms since start>" when the top frame has loaded. With
// --bridge, every top-frame document gets, before its own scripts,
// window.__KESTRUNE_BASELINE_IPC.invoke(name, args) (page_api.js): one JSON
// envelope over a script message handler, answered by a call into the page.
// The only command is "app.version"; the page does the timing. With
// --menu-bar, a GTK menu bar sits above the web view in a vertical box, as in
// the shell's windows, to tell its cost from the shell's own. With
// --no-compositing, the web view never uses accelerated compositing (the
// shell's rendering path on a software GL); without it, the engine's default.
// With KESTRUNE_TRACE_STARTUP=1 it prints the shell's start-up phases that a
// bare window has (shellkit/support/startup_trace.h).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shellkit/gtk/gtk_handles.h"
#include "shellkit/support/startup_trace.h"

namespace kestrune::baseline {

extern const std::string_view page_api_js;
extern const std::string_view reply_call_js;

namespace {

using shellkit::gtk::adopt;
using shellkit::gtk::GCharPtr;
using shellkit::gtk::GObjectPtr;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string url;
  bool exit_after_load = false;
  bool bridge = false;
  bool menu_bar = false;
  bool no_compositing = false;
};

constexpr const char* version = "1.0.0";

struct Baseline {
  Options options;
  Clock::time_point started = Clock::now();
  WebKitWebView* view = nullptr;
  int status = 0;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--exit-after-load") {
      options.exit_after_load = true;
    } else if (argument == "--bridge") {
      options.bridge = true;
    } else if (argument == "--menu-bar") {
      options.menu_bar = true;
    } else if (argument == "--no-compositing") {
      options.no_compositing = true;
    } else if (options.url.empty() && !argument.starts_with("--")) {
      options.url = argument;
    } else {
      return std::nullopt;
    }
  }
  if (options.url.empty()) {
    return std::nullopt;
  }
  return options;
}

void reply(Baseline& baseline, const std::string& text) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "message", g_variant_new_string(text.c_str()));
  const std::string body(reply_call_js);
  // The engine only reads the arguments and leaves their floating reference:
  // ours to drop, or every reply stays allocated.
  GVariant* argument_values = g_variant_ref_sink(g_variant_dict_end(&arguments));
  webkit_web_view_call_async_javascript_function(
      baseline.view, body.c_str(), -1, argument_values, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) {
          g_object_unref(value);
        }
        if (error != nullptr) {
          g_error_free(error);
        }
      },
      nullptr);
  g_variant_unref(argument_values);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& baseline = *static_cast<Baseline*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  const nlohmann::json envelope = nlohmann::json::parse(text.get(), nullptr, false);
  if (!envelope.is_object() || envelope.value("kind", "") != "invoke") {
    return;
  }
  const auto id = envelope.find("id");
  const auto command = envelope.find("cmd");
  if (id == envelope.end() || !id->is_number_unsigned() || command == envelope.end() || !command->is_string()) {
    return;
  }
  nlohmann::json answer{{"kind", "reply"}, {"id", *id}};
  if (*command == "app.version") {
    answer["ok"] = true;
    answer["value"] = version;
  } else {
    answer["ok"] = false;
    answer["error"] = "command " + command->get<std::string>() + " not found";
  }
  reply(baseline, answer.dump());
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& baseline = *static_cast<Baseline*>(data);
  using shellkit::startup_trace::mark;
  if (event == WEBKIT_LOAD_STARTED) {
    mark("web-process-up");
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    mark("document-start");
  }
  if (event != WEBKIT_LOAD_FINISHED) {
    return;
  }
  mark("loaded");
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - baseline.started;
  std::printf("loaded_ms %.3f\n", elapsed.count());
  std::fflush(stdout);
  if (baseline.options.exit_after_load) {
    gtk_main_quit();
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  std::fprintf(stderr, "kestrune_baseline: loading %s failed: %s\n", uri, error->message);
  static_cast<Baseline*>(data)->status = 1;
  gtk_main_quit();
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }

}  // namespace

int run(int argc, char** argv) {
  using shellkit::startup_trace::mark;
  Baseline baseline;
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: kestrune_baseline [--exit-after-load] [--bridge] [--menu-bar] [--no-compositing] URL\n");
    return 2;
  }
  baseline.options = *options;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "kestrune_baseline: cannot open the display\n");
    return 1;
  }
  mark("backend-up");

  GObjectPtr<WebKitUserContentManager> content = adopt(webkit_user_content_manager_new());
  if (baseline.options.bridge) {
    g_signal_connect(content.get(), "script-message-received::baseline", G_CALLBACK(on_message), &baseline);
    webkit_user_content_manager_register_script_message_handler(content.get(), "baseline");
    const std::string source(page_api_js);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }

  GObjectPtr<GtkWidget> window = shellkit::gtk::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(GTK_WINDOW(window.get()), 1200, 820);
  GObjectPtr<WebKitSettings> settings = adopt(webkit_settings_new());
  if (baseline.options.no_compositing) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  baseline.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content.get(), "settings", settings.get(), nullptr));
  if (baseline.options.menu_bar) {
    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(layout), GTK_WIDGET(baseline.view), TRUE, TRUE, 0);
    GObjectPtr<GMenu> menu = adopt(g_menu_new());
    GObjectPtr<GMenu> items = adopt(g_menu_new());
    g_menu_append(items.get(), "Quit", "app.quit");
    for (const char* label : {"File", "Edit", "View", "Window", "Help"}) {
      g_menu_append_submenu(menu.get(), label, G_MENU_MODEL(items.get()));
    }
    gtk_box_pack_start(GTK_BOX(layout), gtk_menu_bar_new_from_model(G_MENU_MODEL(menu.get())), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window.get()), layout);
  } else {
    gtk_container_add(GTK_CONTAINER(window.get()), GTK_WIDGET(baseline.view));
  }
  g_signal_connect(baseline.view, "load-changed", G_CALLBACK(on_load_changed), &baseline);
  g_signal_connect(baseline.view, "load-failed", G_CALLBACK(on_load_failed), &baseline);
  g_signal_connect(window.get(), "destroy", G_CALLBACK(on_destroy), &baseline);
  gtk_widget_show_all(window.get());
  mark("window-built");
  webkit_web_view_load_uri(baseline.view, baseline.options.url.c_str());
  mark("page-requested");

  gtk_main();
  // The signal handlers go before the state they point at.
  g_signal_handlers_disconnect_by_data(content.get(), &baseline);
  g_signal_handlers_disconnect_by_data(baseline.view, &baseline);
  g_signal_handlers_disconnect_by_data(window.get(), &baseline);
  gtk_widget_destroy(window.get());
  return baseline.status;
}

}  // namespace kestrune::baseline

int main(int argc, char** argv) {
  if (const char* trace = std::getenv("KESTRUNE_TRACE_STARTUP"); trace != nullptr && std::string_view(trace) == "1") {
    shellkit::startup_trace::start();
  }
  shellkit::startup_trace::mark("libraries-loaded");
  return kestrune::baseline::run(argc, argv);
}
