// The localized menu, what its items do, and zoom.

#include <cctype>
#include <set>

#include "tests/headless/shell_fixture.h"

#include "src/menu/app_menu.h"

namespace kestrune::testing {
namespace {

using shellkit::MenuItem;
using shellkit::PredefinedItem;

// The menu as lines: "Title", "  label [id] accel", "  ---", "  (about) label".
std::vector<std::string> outline(const shellkit::Menu& menu) {
  // Each submenu adds its title and then its children in order, so a line's position encodes both
  // the menu and the item. The tests below pick lines by that index.
  std::vector<std::string> lines;
  for (const auto& sub : menu.submenus) {
    lines.push_back(sub.label);
    for (const auto& item : sub.children) {
      switch (item.kind) {
        case MenuItem::Kind::separator: lines.emplace_back("  ---"); break;
        // The enum's number is printed beside the label, so a test notices when a translated label
        // is attached to the wrong built-in action, for example "(5) Cut" turning into "(6) Cut".
        case MenuItem::Kind::predefined:
          lines.push_back("  (" + std::to_string(static_cast<int>(item.predefined)) + ") " + item.label);
          break;
        case MenuItem::Kind::text:
        case MenuItem::Kind::check:
          // A disabled item gets a trailing " off". The expected lists contain no such suffix, so
          // they also assert that the items compared are enabled.
          lines.push_back("  " + item.label + " [" + item.id + "]" +
                          (item.accelerator ? " " + item.accelerator->text : "") + (item.enabled ? "" : " off"));
          break;
        // A nested submenu is reduced to its label; its children are not walked.
        case MenuItem::Kind::submenu: lines.push_back("  >" + item.label); break;
      }
    }
  }
  return lines;
}

// Compares the complete English outline, separators included, then uses the same line positions to
// check the Polish and Swedish titles and items. Adding, removing or moving a menu entry therefore
// means updating the English list and the index lists further down.
TEST(Menu, TreePerLanguage) {
  const auto en = make_menu(UiLanguage::en, "0.2.2");
  ASSERT_TRUE(en);
  EXPECT_EQ(outline(*en), (std::vector<std::string>{
                              "Kestrune",
                              "  (0) About Kestrune",
                              "  ---",
                              "  Settings\u2026 [settings] CmdOrCtrl+,",
                              "  ---",
                              "  (1) Hide Kestrune",
                              "  ---",
                              "  (2) Quit Kestrune",
                              "File",
                              "  New Website [new-tab] CmdOrCtrl+T",
                              "  Close Tab [close-tab] CmdOrCtrl+W",
                              "  ---",
                              "  Open in Browser [open-in-browser]",
                              "  ---",
                              "  Print\u2026 [print] CmdOrCtrl+P",
                              "Edit",
                              "  (3) Undo",
                              "  (4) Redo",
                              "  ---",
                              "  (5) Cut",
                              "  (6) Copy",
                              "  (7) Paste",
                              "  (8) Select All",
                              "  ---",
                              "  Find\u2026 [find] CmdOrCtrl+F",
                              "View",
                              "  Reload [reload] CmdOrCtrl+R",
                              "  ---",
                              "  Zoom In [zoom-in] CmdOrCtrl+Plus",
                              "  Zoom Out [zoom-out] CmdOrCtrl+Minus",
                              "  Actual Size [zoom-actual] CmdOrCtrl+0",
                              "Window",
                              "  (9) Minimize",
                              "  Close Window [close-window] CmdOrCtrl+Shift+W",
                              "Help",
                              "  Kestrune Help [help]",
                          }));
  const auto& about = en->submenus[0].children[0];
  ASSERT_TRUE(about.about);
  EXPECT_EQ(*about.about, (shellkit::AboutData{"Kestrune", "0.2.2"}));
  EXPECT_EQ(en->submenus[0].children[2].label, "Settings\xe2\x80\xa6");  // one ellipsis character

  const auto pl = outline(*make_menu(UiLanguage::pl, "0.2.2"));
  const auto sv = outline(*make_menu(UiLanguage::sv, "0.2.2"));
  const std::vector<std::string> pl_titles = {pl[0], pl[8], pl[15], pl[25], pl[31], pl[34]};
  const std::vector<std::string> sv_titles = {sv[0], sv[8], sv[15], sv[25], sv[31], sv[34]};
  EXPECT_EQ(pl_titles, (std::vector<std::string>{"Kestrune", "Plik", "Edycja", "Widok", "Okno", "Pomoc"}));
  EXPECT_EQ(sv_titles,
            (std::vector<std::string>{"Kestrune", "Arkiv", "Redigera", "Visa", "F\u00f6nster", "Hj\u00e4lp"}));
  // The remaining lines without the separators, which sit at 2, 4, 6, 11, 13, 18, 23 and 27. Six
  // titles, 22 items and eight separators make up the 36 lines.
  const std::vector<std::string> pl_items = {pl[1],  pl[3],  pl[5],  pl[7],  pl[9],  pl[10], pl[12], pl[14],
                                             pl[16], pl[17], pl[19], pl[20], pl[21], pl[22], pl[24], pl[26],
                                             pl[28], pl[29], pl[30], pl[32], pl[33], pl[35]};
  // Only the labels differ from the English list. Ids and accelerators must stay identical in each
  // language, since the ids are what the menu handler receives.
  EXPECT_EQ(pl_items, (std::vector<std::string>{"  (0) O Kestrune",
                                                "  Ustawienia\u2026 [settings] CmdOrCtrl+,",
                                                "  (1) Ukryj Kestrune",
                                                "  (2) Zako\u0144cz Kestrune",
                                                "  Nowa witryna [new-tab] CmdOrCtrl+T",
                                                "  Zamknij kart\u0119 [close-tab] CmdOrCtrl+W",
                                                "  Otw\u00f3rz w przegl\u0105darce [open-in-browser]",
                                                "  Drukuj\u2026 [print] CmdOrCtrl+P",
                                                "  (3) Cofnij",
                                                "  (4) Pon\u00f3w",
                                                "  (5) Wytnij",
                                                "  (6) Kopiuj",
                                                "  (7) Wklej",
                                                "  (8) Zaznacz wszystko",
                                                "  Znajd\u017a\u2026 [find] CmdOrCtrl+F",
                                                "  Od\u015bwie\u017c [reload] CmdOrCtrl+R",
                                                "  Powi\u0119ksz [zoom-in] CmdOrCtrl+Plus",
                                                "  Pomniejsz [zoom-out] CmdOrCtrl+Minus",
                                                "  Rozmiar rzeczywisty [zoom-actual] CmdOrCtrl+0",
                                                "  (9) Minimalizuj",
                                                "  Zamknij okno [close-window] CmdOrCtrl+Shift+W",
                                                "  Pomoc Kestrune [help]"}));
  const std::vector<std::string> sv_items = {sv[1],  sv[3],  sv[5],  sv[7],  sv[9],  sv[10], sv[12], sv[14],
                                             sv[16], sv[17], sv[19], sv[20], sv[21], sv[22], sv[24], sv[26],
                                             sv[28], sv[29], sv[30], sv[32], sv[33], sv[35]};
  EXPECT_EQ(sv_items, (std::vector<std::string>{"  (0) Om Kestrune",
                                                "  Inst\u00e4llningar\u2026 [settings] CmdOrCtrl+,",
                                                "  (1) G\u00f6m Kestrune",
                                                "  (2) Avsluta Kestrune",
                                                "  Ny hemsida [new-tab] CmdOrCtrl+T",
                                                "  St\u00e4ng flik [close-tab] CmdOrCtrl+W",
                                                "  \u00d6ppna i webbl\u00e4saren [open-in-browser]",
                                                "  Skriv ut\u2026 [print] CmdOrCtrl+P",
                                                "  (3) \u00c5ngra",
                                                "  (4) G\u00f6r om",
                                                "  (5) Klipp ut",
                                                "  (6) Kopiera",
                                                "  (7) Klistra in",
                                                "  (8) Markera allt",
                                                "  S\u00f6k\u2026 [find] CmdOrCtrl+F",
                                                "  Ladda om [reload] CmdOrCtrl+R",
                                                "  Zooma in [zoom-in] CmdOrCtrl+Plus",
                                                "  Zooma ut [zoom-out] CmdOrCtrl+Minus",
                                                "  Verklig storlek [zoom-actual] CmdOrCtrl+0",
                                                "  (9) Minimera",
                                                "  St\u00e4ng f\u00f6nster [close-window] CmdOrCtrl+Shift+W",
                                                "  Hj\u00e4lp f\u00f6r Kestrune [help]"}));
}

// An underscore marks the character after it as the access key and is removed from the label. The
// second value is the key's offset in the resulting label, not in the marked text.
TEST(Menu, SplitMnemonic) {
  using shellkit::MarkedLabel;
  EXPECT_EQ(shellkit::split_mnemonic("_File"), (MarkedLabel{"File", 0}));
  EXPECT_EQ(shellkit::split_mnemonic("Zoom _In"), (MarkedLabel{"Zoom In", 5}));
  // The A with ring takes two bytes in UTF-8, so the "n" after it is at offset 2, although it is
  // the second character.
  EXPECT_EQ(shellkit::split_mnemonic("\u00c5_ngra"), (MarkedLabel{"\u00c5ngra", 2}));  // a byte offset
  // A doubled underscore stands for one literal underscore and marks no key.
  EXPECT_EQ(shellkit::split_mnemonic("a__b"), (MarkedLabel{"a_b", std::nullopt}));
  EXPECT_EQ(shellkit::split_mnemonic("Plain"), (MarkedLabel{"Plain", std::nullopt}));
  // With no character after it to mark, the underscore stays in the label.
  EXPECT_EQ(shellkit::split_mnemonic("end_"), (MarkedLabel{"end_", std::nullopt}));
}

// Every title and item has an access key, and none is taken twice in one
// menu, in every UI language.
TEST(Menu, AccessKeysAreDistinctPerMenu) {
  for (const UiLanguage lang : {UiLanguage::en, UiLanguage::pl, UiLanguage::sv}) {
    const auto menu = make_menu(lang, "0.2.2");
    ASSERT_TRUE(menu);
    // The lambda returns a value, so it must use the EXPECT forms: a fatal ASSERT needs a function
    // returning void. After a missing mnemonic it carries on with offset 0, which still gives the
    // caller a key to compare.
    const auto key_of = [](const MenuItem& item) {
      EXPECT_TRUE(item.mnemonic) << item.label;
      const std::size_t at = item.mnemonic.value_or(0);
      EXPECT_LT(at, item.label.size()) << item.label;
      // The whole UTF-8 character at the offset, lower-cased when ASCII.
      std::size_t end = at + 1;
      // UTF-8 continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. For
      // an A with ring (C3 85) the loop takes in 85, so the key is both bytes and not a lone C3
      // that other accented letters share.
      while (end < item.label.size() && (static_cast<unsigned char>(item.label[end]) & 0xC0) == 0x80) {
        ++end;
      }
      std::string key = item.label.substr(at, end - at);
      for (char& c : key) {
        // The cast to unsigned char is required: std::tolower is undefined for the negative values
        // that non-ASCII bytes have where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      return key;
    };
    // Titles share one set because they sit side by side in the menu bar, while each submenu gets
    // a fresh set below. The same letter may thus serve in two different submenus; insert().second
    // is false on a repeat.
    std::set<std::string> titles;
    for (const auto& sub : menu->submenus) {
      EXPECT_TRUE(titles.insert(key_of(sub)).second) << sub.label;
      std::set<std::string> keys;
      for (const auto& item : sub.children) {
        if (item.kind != MenuItem::Kind::separator) {
          EXPECT_TRUE(keys.insert(key_of(item)).second) << item.label;
        }
      }
    }
  }
}

// Parts are separated by "+", modifiers first and the key last. An unknown modifier ("Hyper") or
// an empty key after the last "+" yields no accelerator instead of a partial one.
TEST(Menu, AcceleratorsParse) {
  const auto acc = shellkit::parse_accelerator("CmdOrCtrl+Shift+W");
  ASSERT_TRUE(acc);
  EXPECT_TRUE(acc->primary);
  EXPECT_TRUE(acc->shift);
  EXPECT_EQ(acc->key, "W");
  EXPECT_EQ(shellkit::parse_accelerator("CmdOrCtrl+,")->key, ",");
  EXPECT_FALSE(shellkit::parse_accelerator("Hyper+X"));
  EXPECT_FALSE(shellkit::parse_accelerator("CmdOrCtrl+"));
}

// Starts the shell with two windows, main and the site window torn-two, so that each test can
// check both the window an item should act on and the one it should leave alone.
class MenuEventsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    ASSERT_TRUE(open_site("torn-two"));
    // Both pages listen to the same five events. An empty event list for one window then means
    // that nothing was sent to it, not that it had failed to subscribe.
    for (const char* label : {"main", "torn-two"}) {
      for (const char* event :
           {"menu://settings", "menu://help", "menu://open-in-browser", "menu://new-tab", "menu://close-tab"}) {
        driver->page_listen(label, event);
      }
    }
    // Work queued by startup and by opening the site window is finished here, before a test begins
    // to act.
    backend->drain();
  }
};

// Picks five items while torn-two has the focus and expects five events there, in the order chosen
// and with null payloads, and none on main. Choosing an item only queues the event, so the backend
// is drained before the pages are read.
TEST_F(MenuEventsTest, ForwardedItemsReachOnlyTheTargetWindow) {
  driver->user_focus("torn-two");
  for (const char* id : {"settings", "help", "open-in-browser", "new-tab", "close-tab"}) {
    driver->choose_menu_item(id);
  }
  backend->drain();
  std::vector<std::string> names;
  for (const auto& e : driver->page_events("torn-two")) {
    names.push_back(e["event"]);
    EXPECT_TRUE(e["payload"].is_null());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"menu://settings", "menu://help", "menu://open-in-browser",
                                             "menu://new-tab", "menu://close-tab"}));
  EXPECT_TRUE(driver->page_events("main").empty());
  EXPECT_NE(driver->window("torn-two"), nullptr);  // "Close Tab" never closes a window

  driver->user_focus("nobody");  // no focused window: main is the target
  driver->choose_menu_item("settings");
  backend->drain();
  // Main's list was empty just before, so this single event must come from the choice made without
  // a focused window.
  EXPECT_EQ(driver->page_events("main", "menu://settings").size(), 1u);
}

// These items act on the window itself. "close-window" destroys a site window, after which its
// lookup gives null, but merely hides main, which must still exist afterwards. Unknown and empty
// ids are ignored.
TEST_F(MenuEventsTest, NativeItems) {
  driver->user_focus("torn-two");
  driver->choose_menu_item("reload");
  EXPECT_EQ(driver->window("torn-two")->reloads, 1);
  EXPECT_EQ(driver->window("main")->reloads, 0);

  driver->choose_menu_item("close-window");
  EXPECT_EQ(driver->window("torn-two"), nullptr);

  driver->user_focus("main");
  driver->choose_menu_item("close-window");
  ASSERT_NE(driver->window("main"), nullptr);
  EXPECT_FALSE(driver->window("main")->visible);

  driver->choose_menu_item("no-such-item");
  driver->choose_menu_item("");
  backend->drain();
  EXPECT_TRUE(driver->page_events("main").empty());
}

// The counters are kept per window: two "find" choices under different focus must give one find
// bar each, not two on either, and the one "print" must show up on torn-two alone.
TEST_F(MenuEventsTest, FindAndPrintOpenOnTheTargetWindowOnly) {
  driver->user_focus("torn-two");
  driver->choose_menu_item("find");
  driver->choose_menu_item("print");
  driver->user_focus("nobody");  // no focused window: main is the target
  driver->choose_menu_item("find");
  backend->drain();
  EXPECT_EQ(driver->window("torn-two")->find_bar_shown, 1);
  EXPECT_EQ(driver->window("torn-two")->print_dialogs, 1);
  EXPECT_EQ(driver->window("main")->find_bar_shown, 1);
  EXPECT_EQ(driver->window("main")->print_dialogs, 0);
  EXPECT_TRUE(driver->page_events("torn-two").empty());  // nothing reaches the pages
  EXPECT_TRUE(driver->page_events("main").empty());
}

// Compares the six texts in each of the three languages. "{count}" has to survive translation
// unchanged, as it is the marker in the matches text.
TEST(FindBar, TextsPerLanguage) {
  struct Case {
    UiLanguage language;
    shellkit::FindBarTexts texts;
  };
  const Case cases[] = {
      {UiLanguage::en,
       {"Find in page", "Matches: {count}", "No matches", "Previous match", "Next match", "Close the find bar"}},
      {UiLanguage::pl,
       {"Znajd\u017a na stronie", "Wyniki: {count}", "Brak wynik\u00f3w", "Poprzedni wynik", "Nast\u0119pny wynik",
        "Zamknij pasek wyszukiwania"}},
      {UiLanguage::sv,
       {"S\u00f6k p\u00e5 sidan", "Tr\u00e4ffar: {count}", "Inga tr\u00e4ffar", "F\u00f6reg\u00e5ende tr\u00e4ff",
        "N\u00e4sta tr\u00e4ff", "St\u00e4ng s\u00f6kf\u00e4ltet"}},
  };
  for (const auto& c : cases) {
    const auto texts = find_bar_texts(c.language);
    // std::tie builds tuples of references, which compare the strings member by member. A member
    // added to FindBarTexts is not compared until it is listed on both sides.
    EXPECT_EQ(std::tie(texts.placeholder, texts.matches, texts.no_matches, texts.previous, texts.next, texts.close),
              std::tie(c.texts.placeholder, c.texts.matches, c.texts.no_matches, c.texts.previous, c.texts.next,
                       c.texts.close));
  }
}

TEST_F(ShellTest, FindBarTextsFollowTheUiLanguage) {
  // LANGUAGE is a colon-separated list in order of preference. The first entry, "sv_FI", must
  // select Swedish despite its region, ahead of "en". It has to be set before start(), which sets
  // up the texts read below.
  setenv("LANGUAGE", "sv_FI:en", 1);
  start();
  ASSERT_TRUE(driver->find_bar_texts());
  EXPECT_EQ(driver->find_bar_texts()->placeholder, "S\u00f6k p\u00e5 sidan");
}

// Runs the menu handler against a second app that has no windows. Each id must return quietly, and
// none may create a window as a side effect.
TEST_F(MenuEventsTest, NoTargetWindowDoesNothing) {
  driver->user_close("torn-two");
  // Without a main window: made by the framework directly, no shell window at all.
  auto settings = make_settings();
  settings->config_root = std::filesystem::temp_directory_path();
  auto bare_backend = std::make_unique<shellkit::headless::HeadlessBackend>();
  // The driver's address is taken before the backend is moved into the app. Moving a unique_ptr
  // leaves the object where it is, so the pointer holds for as long as the app keeps the backend.
  auto* b = &bare_backend->driver();
  auto bare = shellkit::AppBuilder().build(std::move(*settings), std::move(bare_backend));
  ASSERT_TRUE(bare);
  for (const char* id : {"settings", "reload", "zoom-in", "zoom-actual", "close-window", "find", "print"}) {
    // The handler is called directly, because this app is built without the shell's own startup.
    handle_menu_event(*bare, id);
  }
  b->drain();
  EXPECT_TRUE(b->labels().empty());
}

// Levels are recorded per window label in thousandths, and a menu step is 100. Ten steps up from
// 1000 give 2000; twelve more would give 3200 but stop at 3000. From 1000, six steps down would
// give 400 but stop at 500.
TEST_F(MenuEventsTest, ZoomSequences) {
  driver->user_focus("main");
  const auto zoom = [&](const char* label) { return driver->window(label)->zoom; };
  for (int i = 0; i < 10; ++i) {
    driver->choose_menu_item("zoom-in");
  }
  EXPECT_DOUBLE_EQ(zoom("main"), 2.0);
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("main"), 2000u);
  for (int i = 0; i < 12; ++i) {
    driver->choose_menu_item("zoom-in");
  }
  EXPECT_DOUBLE_EQ(zoom("main"), 3.0);
  EXPECT_DOUBLE_EQ(zoom("torn-two"), 1.0);  // independent
  driver->choose_menu_item("zoom-actual");
  EXPECT_DOUBLE_EQ(zoom("main"), 1.0);
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("main"), 1000u);
  for (int i = 0; i < 6; ++i) {
    driver->choose_menu_item("zoom-out");
  }
  EXPECT_DOUBLE_EQ(zoom("main"), 0.5);
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("main"), 500u);

  // A failing setter keeps the recorded level; the next step starts from it.
  driver->choose_menu_item("zoom-actual");
  driver->choose_menu_item("zoom-in");
  // The step from 1100 to 1200 fails here, so both the record and the window stay at 1100. Once
  // the setter works again, the next step gives 1200; had the failed step been recorded, it would
  // give 1300.
  driver->failures().set_zoom = true;
  driver->choose_menu_item("zoom-in");
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("main"), 1100u);
  EXPECT_DOUBLE_EQ(zoom("main"), 1.1);
  driver->failures().set_zoom = false;
  driver->choose_menu_item("zoom-in");
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("main"), 1200u);
}

// Out-of-range levels are pulled to the nearest limit: 0 becomes 500 and 10000 becomes 3000. The
// most negative step possible must also end at 500 and not wrap round to a large level.
TEST_F(MenuEventsTest, ApplyZoomClampsAndANewWindowWithAnOldLabelStartsFresh) {
  const auto site = *app->get_window("torn-two");
  apply_zoom(site, 0);
  EXPECT_DOUBLE_EQ(driver->window("torn-two")->zoom, 0.5);
  apply_zoom(site, 10000);
  EXPECT_DOUBLE_EQ(driver->window("torn-two")->zoom, 3.0);
  zoom_by(site, INT64_MIN);
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("torn-two"), 500u);
  driver->user_close("torn-two");
  ASSERT_TRUE(open_site("torn-two"));
  driver->user_focus("torn-two");
  driver->choose_menu_item("zoom-in");
  // The closed window left off at 500. A result of 1100 shows that its successor started from
  // 1000; a leftover record would have given 600.
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("torn-two"), 1100u);
}

}  // namespace
}  // namespace kestrune::testing
