// The UI language from the environment's preferred languages.

#include <gtest/gtest.h>

#include <cstdlib>

#include "src/texts/language.h"

namespace {

using kestrune::UiLanguage;

// While one of these lives, the four variables are unset except for what the test itself sets, and
// its destructor puts the earlier values back. Create it before the first setenv of a test, or
// that value would be saved and cleared as well.
class Environment {
 public:
  Environment() {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      // The value is copied because the pointer from getenv may not outlive the unsetenv below.
      // nullopt keeps "was not set" apart from "was set but empty".
      saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~Environment() {
    // The constructor pushed one entry for each name in the same order, so one index serves both.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (saved[i]) {
        setenv(names[i], saved[i]->c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }

 private:
  static constexpr std::array names = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved;
};

TEST(UiLanguage, FirstPreferenceDecides) {
  struct Case {
    const char* variable;
    const char* value;
    const char* os_language;
    UiLanguage expected;
  };
  // The third column is the lowercased language part alone: "pl_PL.UTF-8@euro" gives "pl". The
  // whole part has to match, so "svx" is not taken for Swedish, and a language without texts such
  // as "de" is still reported but shown in English.
  const Case cases[] = {
      {"LANGUAGE", "sv-SE", "sv", UiLanguage::sv},
      {"LANGUAGE", "sv_FI:en", "sv", UiLanguage::sv},
      {"LANGUAGE", "SV", "sv", UiLanguage::sv},
      {"LANGUAGE", "pl-PL", "pl", UiLanguage::pl},
      {"LANGUAGE", "pl", "pl", UiLanguage::pl},
      {"LANGUAGE", "en-GB", "en", UiLanguage::en},
      {"LANGUAGE", "de-DE", "de", UiLanguage::en},
      {"LANGUAGE", "zh-Hans-CN", "zh", UiLanguage::en},
      {"LANGUAGE", "svx-SE", "svx", UiLanguage::en},
      {"LC_ALL", "sv_SE.UTF-8", "sv", UiLanguage::sv},
      {"LC_MESSAGES", "pl_PL.UTF-8@euro", "pl", UiLanguage::pl},
      {"LANG", "pl.UTF-8", "pl", UiLanguage::pl},
      {"LANG", "C.UTF-8", "c", UiLanguage::en},
      {"LANG", "POSIX", "posix", UiLanguage::en},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so LANGUAGE from an earlier row cannot hide the LC_ALL or LANG of a
    // later one.
    Environment clean;
    setenv(c.variable, c.value, 1);
    EXPECT_EQ(kestrune::os_language(), c.os_language) << c.variable << "=" << c.value;
    EXPECT_EQ(kestrune::ui_language(), c.expected) << c.variable << "=" << c.value;
  }
}

TEST(UiLanguage, OrderOfTheVariablesAndEmptyValues) {
  Environment clean;
  EXPECT_EQ(kestrune::os_language(), "");
  EXPECT_EQ(kestrune::ui_language(), UiLanguage::en);
  setenv("LANG", "sv_SE.UTF-8", 1);
  setenv("LC_MESSAGES", "pl_PL.UTF-8", 1);
  // LC_MESSAGES goes before LANG, whichever was set first.
  EXPECT_EQ(kestrune::os_language(), "pl");
  setenv("LANGUAGE", "", 1);  // empty: skipped
  EXPECT_EQ(kestrune::os_language(), "pl");
  setenv("LANGUAGE", "sv", 1);
  EXPECT_EQ(kestrune::os_language(), "sv");
}

}  // namespace
