/*
 * Asks for the UI language's dictionary, then once for English if that brought nothing; the typing
 * hook runs the same steps later.
 */
#include "src/spelling/spell_checking.h"

namespace kestrune {

namespace {

constexpr char english[] = "en_US";

}  // namespace

std::string spelling_dictionary(UiLanguage language) {
  switch (language) {
    case UiLanguage::pl: return "pl_PL";
    case UiLanguage::sv: return "sv_SE";
    case UiLanguage::en: break;
  }
  return english;
}

std::vector<std::string> start_spell_checking(const shellkit::AppHandle& app) {
  const std::string wanted = spelling_dictionary(ui_language());
  auto in_use = app->set_spell_checking({wanted});
  // An empty list counts as a failure too, so English still gets its try.
  if (in_use && !in_use->empty()) {
    return *in_use;
  }
  if (wanted != english) {
    in_use = app->set_spell_checking({english});
    if (in_use) {
      return *in_use;
    }
  }
  return {};
}

void start_spell_checking_on_typing(const shellkit::AppHandle& app) {
  // Weak, so the stored callback does not keep the application alive.
  std::weak_ptr<shellkit::App> weak = app;
  app->when_typing_starts([weak] {
    if (auto handle = weak.lock()) {
      (void)start_spell_checking(handle);
    }
  });
}

}  // namespace kestrune
