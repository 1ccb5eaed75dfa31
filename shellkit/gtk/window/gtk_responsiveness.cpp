#include "shellkit/gtk/window/gtk_responsiveness.h"

#include <memory>
#include <utility>

#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

struct Question {
  GObjectPtr<WebKitWebView> view;
  std::function<void(bool)> answer;
  GObjectPtr<GCancellable> cancel;
  guint timer = 0;

  void settle(bool responsive) {
    if (!answer) {
      return;
    }
    if (timer != 0) {
      g_source_remove(timer);
      timer = 0;
    }
    g_cancellable_cancel(cancel.get());
    const auto done = std::exchange(answer, nullptr);
    guarded("a web process's responsiveness", [&] { done(responsive); });
  }
};

using Shared = std::shared_ptr<Question>;

}  // namespace

void check_responsive(WebKitWebView* view, std::chrono::milliseconds within, std::function<void(bool)> answer) {
  auto question = std::make_shared<Question>();
  question->view = retain(view);
  question->answer = std::move(answer);
  question->cancel = adopt(g_cancellable_new());
  webkit_web_view_evaluate_javascript(
      view, "0", -1, nullptr, nullptr, question->cancel.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shared> asked(static_cast<Shared*>(data));
        GError* raw = nullptr;
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
        GErrorPtr error(raw);
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          return;  // settled by the timer
        }
        // Any answer, an error of the script's included, came from the process.
        (*asked)->settle(true);
      },
      new Shared(question));
  question->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(within.count()),
      [](gpointer data) -> gboolean {
        auto& asked = *static_cast<Shared*>(data);
        asked->timer = 0;
        // No answer in time is no answer, whatever the engine's report says
        // yet (WebKit only times the messages it is waiting on itself).
        asked->settle(false);
        return G_SOURCE_REMOVE;
      },
      new Shared(question), [](gpointer data) { delete static_cast<Shared*>(data); });
}

}  // namespace shellkit::gtk
