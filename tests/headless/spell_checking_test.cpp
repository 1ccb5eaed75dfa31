// Spell checking in the UI language's dictionary, English where that one is
// not installed, from the first character typed in a page on.

#include "tests/headless/shell_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "src/spelling/spell_checking.h"

namespace kestrune::testing {
namespace {

// Starts the shell with a chosen set of installed dictionaries and language variables, presses a
// key in a page and reads which dictionaries are in use. Nothing is switched on at start; the
// first key press decides. A choice saved in preferences.json comes before the preferred
// languages, and English steps in only where none of those has a dictionary. Each case drops the
// running application before starting the next, so environment and preferences are read afresh, as
// after a restart.
TEST_F(ShellTest, SpellCheckingDictionaryFollowsTheUiLanguage) {
  struct Case {
    const char* language;
    std::vector<std::string> installed;
    std::vector<std::string> in_use;
  };
  // The region need not match: "sv_FI" has no dictionary of its own and takes sv_SE, and "en_GB"
  // takes en_US in the same way.
  const std::vector<std::string> all{"en_US", "pl_PL", "sv_SE"};
  const Case cases[] = {
      {"pl_PL.UTF-8", all, {"pl_PL"}},
      {"sv_FI", all, {"sv_SE"}},
      {"en_GB", all, {"en_US"}},
      {"de", all, {"en_US"}},
      {"pl", {"en_US"}, {"en_US"}},  // no Polish dictionary: English
      {"sv", {}, {}},                // none at all: spell checking stays off
      {"en", {"pl_PL"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Set before start(), so that the new application is the one to see it.
    setenv("LANGUAGE", c.language, 1);
    app.reset();
    start([&](auto& b) { b.set_installed_dictionaries(c.installed); });
    ASSERT_EQ(status, 0) << errors.str();
    // Checked before the key press, so a dictionary switched on too early would show here.
    EXPECT_EQ(driver->spell_checking(), std::vector<std::string>{}) << "no dictionary before any typing";
    driver->user_key_press("main");
    EXPECT_EQ(driver->spell_checking(), c.in_use);
    // Asking again by a direct call reports the same dictionaries as the key press brought into
    // use.
    EXPECT_EQ(start_spell_checking(app), c.in_use);
  }
}

TEST_F(ShellTest, SpellCheckingTakesEveryPreferredLanguageWithADictionary) {
  struct Case {
    const char* language;  // LANGUAGE
    const char* locale;    // LANG ("" unset)
    std::vector<std::string> installed;
    std::vector<std::string> in_use;
  };
  // German is here twice on purpose: a plain "de" takes de_DE, while "de_AT" takes its exact
  // match.
  const std::vector<std::string> many{"en_US", "pl_PL", "sv_SE", "de_DE", "de_AT"};
  // The entries of LANGUAGE come first, in their order, and LANG after them: "pl" with
  // "sv_SE.UTF-8" gives pl_PL, then sv_SE. In the case with "C.UTF-8" both Polish entries lead
  // nowhere and the C locale adds nothing, yet sv_SE was found, so English is not added.
  const Case cases[] = {
      {"pl:sv:en", "", many, {"pl_PL", "sv_SE", "en_US"}},
      {"sv:de", "", many, {"sv_SE", "de_DE"}},
      {"sv:de_AT:fi", "", many, {"sv_SE", "de_AT"}},  // no Finnish dictionary: left out
      {"pl", "sv_SE.UTF-8", many, {"pl_PL", "sv_SE"}},
      {"", "de_DE.UTF-8", many, {"de_DE"}},
      {"pl:pl_PL:sv", "C.UTF-8", {"en_US", "sv_SE"}, {"sv_SE"}},
      {"fi", "", many, {"en_US"}},  // nothing preferred is installed: English
  };
  const char* saved = std::getenv("LANG");
  // Copied, because the text getenv() points to may change once setenv() is called. The pointer
  // itself then serves only to tell whether LANG was set at all.
  const std::string saved_lang = saved != nullptr ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    setenv("LANGUAGE", c.language, 1);
    if (*c.locale != '\0') {
      setenv("LANG", c.locale, 1);
    } else {
      // Unset rather than set to empty, so that a language from the machine running the test
      // cannot slip in.
      unsetenv("LANG");
    }
    app.reset();
    start([&](auto& b) { b.set_installed_dictionaries(c.installed); });
    ASSERT_EQ(status, 0) << errors.str();
    driver->user_key_press("main");
    EXPECT_EQ(driver->spell_checking(), c.in_use);
  }
  // The variable belongs to the whole process and would otherwise reach the tests that run
  // afterwards.
  if (saved != nullptr) {
    setenv("LANG", saved_lang.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
}

TEST_F(ShellTest, SpellCheckingStartsOnceFromTheFirstKeyPressInAnyWindow) {
  setenv("LANGUAGE", "sv", 1);
  start([](auto& b) { b.set_installed_dictionaries({"en_US", "sv_SE"}); });
  ASSERT_EQ(status, 0) << errors.str();
  // A key press that belongs to no window must not use up the one start.
  driver->user_key_press("no-such-window");
  EXPECT_TRUE(driver->spell_checking().empty());
  driver->user_key_press("main");
  EXPECT_EQ(driver->spell_checking(), std::vector<std::string>{"sv_SE"});
  // Later key presses leave the dictionaries alone.
  backend->set_spell_checking({});
  // The dictionaries were emptied behind the shell's back just before, so if this press started
  // spell checking again, sv_SE would return.
  driver->user_key_press("main");
  EXPECT_TRUE(driver->spell_checking().empty());
}

nlohmann::json saved_preferences(const std::filesystem::path& config) {
  std::ifstream in(config / "preferences.json");
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, a missing or broken file gives a discarded value instead of throwing
  // inside the helper.
  return nlohmann::json::parse(text.str(), nullptr, false);
}

TEST_F(ShellTest, TheContextMenusDictionaryChoiceIsUsedAndKeptAcrossRestarts) {
  setenv("LANGUAGE", "pl", 1);
  const std::vector<std::string> installed{"de_DE", "en_US", "pl_PL", "sv_SE"};
  start([&](auto& b) { b.set_installed_dictionaries(installed); });
  ASSERT_EQ(status, 0) << errors.str();
  EXPECT_EQ(app->installed_dictionaries(), installed);
  driver->user_key_press("main");
  ASSERT_EQ(driver->spell_checking(), std::vector<std::string>{"pl_PL"});

  // Added, added, the first removed: used at once, in the order chosen.
  ASSERT_TRUE(driver->choose_dictionary("sv_SE"));
  EXPECT_EQ(driver->spell_checking(), (std::vector<std::string>{"pl_PL", "sv_SE"}));
  ASSERT_TRUE(driver->choose_dictionary("de_DE"));
  ASSERT_TRUE(driver->choose_dictionary("pl_PL"));
  // The order is that of choosing; in the installed list de_DE stands before sv_SE.
  EXPECT_EQ(driver->spell_checking(), (std::vector<std::string>{"sv_SE", "de_DE"}));
  EXPECT_FALSE(driver->choose_dictionary("fi_FI")) << "the menu offers only installed dictionaries";
  // The saved list must match what is in use, order included, since the next start is built from
  // it.
  EXPECT_EQ(saved_preferences(config_dir())["spellingLanguages"], (nlohmann::json{"sv_SE", "de_DE"}));

  // The next start uses the choice, not the preferred languages.
  app.reset();
  start([&](auto& b) { b.set_installed_dictionaries(installed); });
  ASSERT_EQ(status, 0) << errors.str();
  driver->user_key_press("main");
  EXPECT_EQ(driver->spell_checking(), (std::vector<std::string>{"sv_SE", "de_DE"}));

  // Every one removed: spell checking off, and still off after a restart.
  ASSERT_TRUE(driver->choose_dictionary("sv_SE"));
  ASSERT_TRUE(driver->choose_dictionary("de_DE"));
  EXPECT_TRUE(driver->spell_checking().empty());
  app.reset();
  start([&](auto& b) { b.set_installed_dictionaries(installed); });
  driver->user_key_press("main");
  // An empty saved list is a choice too. Were it treated like a missing one, the preferred
  // language would bring pl_PL back here.
  EXPECT_TRUE(driver->spell_checking().empty());
  EXPECT_EQ(errors.str().find("not installed"), std::string::npos) << errors.str();
}

TEST_F(ShellTest, AChosenDictionaryThatIsNotInstalledIsRefused) {
  setenv("LANGUAGE", "pl", 1);
  struct Case {
    const char* saved;  // spellingLanguages in the file
    std::vector<std::string> in_use;
    const char* error;  // on the error stream ("" none)
  };
  // One missing dictionary is left out and the others stay, but a value of the wrong shape is
  // dropped whole: the number 3 in the list costs sv_SE its place too, and the preferred language
  // decides instead.
  const Case cases[] = {
      {R"(["sv_SE", "xx_YY"])", {"sv_SE"}, R"(the spelling dictionary "xx_YY" chosen in )"},
      {R"(["xx_YY"])", {"pl_PL"}, "is not installed; left out"},  // none left: as if no choice
      {R"("sv_SE")", {"pl_PL"}, "spellingLanguages is not a list of dictionary names"},
      {R"(["sv_SE", 3])", {"pl_PL"}, "spellingLanguages is not a list of dictionary names"},
      {R"([])", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    app.reset();
    // Emptied for each case, so that a message from the case before cannot satisfy the check or
    // spoil it.
    errors.str("");
    std::filesystem::create_directories(config_dir());
    // Written while no application runs, because the choice has to be in the file when the next
    // one starts.
    std::ofstream(config_dir() / "preferences.json") << R"({"spellingLanguages": )" << c.saved << "}";
    start([](auto& b) { b.set_installed_dictionaries({"en_US", "pl_PL", "sv_SE"}); });
    ASSERT_EQ(status, 0) << errors.str();
    driver->user_key_press("main");
    EXPECT_EQ(driver->spell_checking(), c.in_use);
    if (*c.error != '\0') {
      EXPECT_NE(errors.str().find(c.error), std::string::npos) << errors.str();
    } else {
      // An empty list is a valid choice and must not leave any message about spelling.
      EXPECT_EQ(errors.str().find("spelling"), std::string::npos) << errors.str();
    }
  }
  // Asked for directly, a name that is not installed is refused and changes nothing.
  const auto refused = choose_dictionary(app, "xx_YY", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), R"(the spelling dictionary "xx_YY" is not installed)");
  // Still the empty list written by the last case of the table, so that case has to stay last for
  // this check to hold.
  EXPECT_EQ(saved_preferences(config_dir())["spellingLanguages"], nlohmann::json::array());
}

}  // namespace
}  // namespace kestrune::testing
