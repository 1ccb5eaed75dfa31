#include "src/offline/readiness.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "shellkit/app/app.h"
#include "shellkit/support/json_strict.h"
#include "shellkit/support/startup_trace.h"
#include "src/offline/page.h"

namespace kestrune {

using json = nlohmann::json;

std::string_view document_part(std::string_view url) { return url.substr(0, url.find('#')); }

std::uint64_t PendingLoad::begin(std::string_view new_url) {
  if (ready && new_url != url && document_part(new_url) == document_part(url)) {
    // A jump within the ready document needs no new watch.
    url = std::string(new_url);
    return generation;
  }
  if (started && *started == generation) {
    // The current generation's document is the one on show. (Otherwise its
    // load never produced one, and what is shown is still what was before.)
    shown = Shown{url, ready, loaded, watching};
  }
  ++generation;
  url = std::string(new_url);
  ready = false;
  loaded = false;
  watching = true;
  started.reset();
  return generation;
}

void PendingLoad::mark_ready(std::string_view href) {
  if (document_part(href) == document_part(url)) {
    ready = true;
  }
}

std::optional<std::uint64_t> PendingLoad::challenge_generation(std::string_view href) const {
  if (!loaded || document_part(href) != document_part(url)) {
    return std::nullopt;
  }
  return generation;
}

void PendingLoad::report_started() {
  started = generation;
  shown.reset();
}

void PendingLoad::report_finished() {
  if (started && *started == generation) {
    loaded = true;
  } else if (shown) {
    // The document on show finished while a newer load was on its way.
    shown->loaded = true;
  }
}

void PendingLoad::abandon() {
  if (!watching || (started && *started == generation)) {
    // Nothing watched was under way: the load was not one of the web app's
    // documents, or the offline page already took over for it.
    return;
  }
  if (!shown) {
    watching = false;
    return;
  }
  url = std::move(shown->url);
  ready = shown->ready;
  loaded = shown->loaded;
  watching = shown->watching;
  started = generation;
  shown.reset();
}

void PendingLoad::document_gone() {
  ready = false;
  loaded = false;
  watching = false;
  started.reset();
  shown.reset();
}

namespace offline {

namespace {

// The string member of a handshake object, or nullopt.
std::optional<std::string> string_member(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

void listen_for_ready(const shellkit::Window& window, const SharedPendingLoad& record) {
  window.listen("desktop-app-ready-probe", [window, record](std::string_view payload) {
    const json probe = shellkit::parse_json_bounded(payload);
    if (!probe.is_object()) {
      return;
    }
    const auto href = string_member(probe, "href");
    const auto document_id = string_member(probe, "documentId");
    if (!href || !document_id) {
      return;
    }
    (void)record->with([&](PendingLoad& load) {
      if (const auto generation = load.challenge_generation(*href)) {
        if (auto app = window.app()) {
          app->emit_to(window.label(), "desktop-app-ready-request",
                       json{{"documentId", *document_id}, {"generation", *generation}});
        }
      }
    });
  });

  window.listen("desktop-app-ready", [window, record](std::string_view payload) {
    const json ready = shellkit::parse_json_bounded(payload);
    if (!ready.is_object()) {
      return;
    }
    const auto href = string_member(ready, "href");
    const auto document_id = string_member(ready, "documentId");
    const auto generation_it = ready.find("generation");
    // Non-negative integers are the only numbers the reader keeps unsigned.
    if (!href || !document_id || generation_it == ready.end() || !generation_it->is_number_unsigned()) {
      return;
    }
    const auto generation = generation_it->get<std::uint64_t>();
    std::uint64_t timer = 0;
    (void)record->with([&](PendingLoad& load) {
      if (generation != load.generation) {
        return;
      }
      load.mark_ready(*href);
      if (load.ready) {
        timer = std::exchange(load.timer, 0);
        if (auto app = window.app()) {
          app->emit_to(window.label(), "desktop-app-ready-ack", json(*document_id));
        }
      }
    });
    if (timer != 0) {
      // Ready: the watch has nothing left to do.
      shellkit::startup_trace::mark("handshake");
      if (auto app = window.app()) {
        app->cancel_timer(timer);
      }
    }
  });
}

void arm_timeout(const shellkit::Window& window, const SharedPendingLoad& record, std::uint64_t generation) {
  auto app = window.app();
  if (!app) {
    return;
  }
  const std::uint64_t timer = app->post_after_cancellable(
      std::chrono::duration_cast<std::chrono::milliseconds>(readiness_timeout), [window, record, generation] {
        // Asked before the lock is taken: it is a question to the desktop.
        const auto message = offline_message_now(window, OfflineCause::not_ready);
        (void)record->with([&](PendingLoad& load) {
          if (load.generation == generation) {
            load.timer = 0;
          }
          if (load.offline_due(generation)) {
            load.offline_shown();
            show_offline(window, std::string(load.url), message);
          }
        });
      });
  std::uint64_t previous = 0;
  const auto kept = record->with([&](PendingLoad& load) {
    if (load.generation != generation || load.ready) {
      return false;  // already superseded or ready: the timer could never act
    }
    previous = std::exchange(load.timer, timer);
    return true;
  });
  if (!kept || !*kept) {
    app->cancel_timer(timer);
  }
  if (previous != 0 && previous != timer) {
    app->cancel_timer(previous);
  }
}

}  // namespace offline
}  // namespace kestrune
