// What a document makes and leaves with the application: freed when the
// document goes or the page closes it, and kept within its budgets (the
// size of one message, its pictures, its texts).

#include "shellkit/app/page_resources.h"
#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

TEST_F(FrameworkOperationsTest, AReplacedDocumentsResourcesAreFreed) {
  const WindowId main = driver->window("main")->id;
  auto& resources = app->page_resources();
  const json image = ok(call("image.new", {{"rgba", std::vector<int>(4, 1)}, {"width", 1}, {"height", 1}}));
  const json menu = ok(call("menu.new", {{"items", {{{"id", "a"}, {"text", "A"}}, {{"kind", "separator"}}}}}));
  EXPECT_EQ(resources.table.count(main), 4u);
  EXPECT_EQ(ok(call("resources.close", {{"rid", image}})), nullptr);
  EXPECT_EQ(error(call("image.size", {{"rid", image}})), "no image with id " + image.dump());
  EXPECT_EQ(error(call("resources.close", {{"rid", image}})), "no resource with id " + image.dump());
  EXPECT_EQ(resources.table.count(main), 3u);
  ASSERT_EQ(ok(call("menu.set_as_window_menu", {{"rid", menu}})), nullptr);
  ASSERT_TRUE(driver->window("main")->menu.has_value());

  // A reload starts a new document: nothing of the old one is left, and
  // its menu bar is taken down.
  ASSERT_TRUE(app->get_window(main)->reload());
  driver->report_load("main", PageLoadPhase::started);
  driver->report_load("main", PageLoadPhase::finished);
  backend->drain();
  EXPECT_EQ(resources.table.count(main), 0u);
  EXPECT_EQ(resources.table.count(), 0u);
  EXPECT_FALSE(driver->window("main")->menu.has_value());
  EXPECT_EQ(error(call("menu.items", {{"rid", menu}})), "no menu or menu item with id " + menu.dump());
}

// One page message holds at most 4 MiB: a longer one is answered by its
// call id, wherever the id stands, and nothing of it is served; what a
// document holds of pictures stays within 64 MiB until it frees some.
TEST_F(FrameworkOperationsTest, MessagesAndPicturesStayWithinTheirLimits) {
  const std::string oversized = "message larger than 4 MiB";
  const std::string filler((4u << 20) + 1, 'x');
  driver->page_message("main",
                       R"({"kind":"invoke","id":9001,"cmd":"path.basename","args":{"path":")" + filler + R"("}})");
  driver->page_message("main", R"({"args":{"path":")" + filler + R"("},"cmd":"path.basename","id":9002})");
  driver->page_message("main", R"({"kind":"invoke","cmd":"path.basename","args":{"path":")" + filler + R"("}})");
  backend->drain();
  EXPECT_EQ(error(driver->reply("main", 9001)), oversized);
  EXPECT_EQ(error(driver->reply("main", 9002)), oversized);
  EXPECT_EQ(ok(call("path.basename", {{"path", "/just/" + std::string(3u << 20, 'y')}})).get<std::string>().size(),
            3u << 20);

  // 1 MiB a picture (about 2 MiB of message): 64 fill the document's budget.
  std::string pixels = "[0";
  for (int i = 1; i < 512 * 512 * 4; ++i) {
    pixels += ",0";
  }
  pixels += ']';
  const auto new_image = [&](std::uint64_t id) {
    driver->page_message("main", R"({"kind":"invoke","id":)" + std::to_string(id) +
                                     R"(,"cmd":"image.new","args":{"width":512,"height":512,"rgba":)" + pixels + "}}");
    backend->drain();
    return driver->reply("main", id);
  };
  std::vector<json> images;
  for (std::uint64_t id = 10000; id < 10064; ++id) {
    images.push_back(ok(new_image(id)));
  }
  EXPECT_EQ(error(new_image(10064)), "a page holds at most 64 MiB of pictures");
  EXPECT_EQ(error(call("image.new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}})),
            "a page holds at most 64 MiB of pictures");
  EXPECT_EQ(ok(call("resources.close", {{"rid", images.back()}})), nullptr);
  EXPECT_TRUE(ok(new_image(10065)).is_number_unsigned());
}

// The texts a document leaves with the application count in bytes: one holds
// at most 64 KiB, all of them (menu and tray texts and ids, the events it
// listens to) 16 MiB; a refused call changes nothing, and a new document
// starts afresh.
TEST_F(FrameworkOperationsTest, TheTextsADocumentLeavesAreBudgeted) {
  const std::string one_text = "a page holds at most 64 KiB in one text";
  const std::string all_texts = "a page holds at most 16 MiB of texts";
  const std::string most(64u << 10, 'n');
  const std::string over = most + "n";
  EXPECT_EQ(error(call("event.listen", {{"event", over}})), one_text);
  EXPECT_EQ(error(call("menu.new", {{"items", {{{"text", "a"}}, {{"text", over}}}}})), one_text);
  EXPECT_EQ(error(call("menu.new", {{"items", {{{"id", over}}}}})), one_text);
  EXPECT_EQ(error(call("tray.new", {{"tooltip", over}})), one_text);
  EXPECT_EQ(driver->tray().page_icons(), 0u);
  const json item = ok(call("menu.new", {{"kind", "text"}, {"text", "short"}}));
  EXPECT_EQ(error(call("menu.set_text", {{"rid", item}, {"text", over}})), one_text);
  EXPECT_EQ(ok(call("menu.text", {{"rid", item}})), "short");
  const json tray = ok(call("tray.new", {{"title", "t"}}));
  EXPECT_EQ(error(call("tray.set_title", {{"rid", tray}, {"title", over}})), one_text);

  // Event names of 64 KiB (and 64 bytes a listener) fill the 16 MiB.
  int listened = 0;
  for (; listened < 300; ++listened) {
    const json reply = call("event.listen", {{"event", most}});
    if (!reply.value("ok", false)) {
      EXPECT_EQ(reply.value("error", ""), all_texts);
      break;
    }
  }
  EXPECT_EQ(listened, 255);
  EXPECT_EQ(error(call("menu.new", {{"kind", "text"}, {"text", std::string(60u << 10, 't')}})), all_texts);
  EXPECT_EQ(error(call("tray.set_tooltip", {{"rid", tray}, {"tooltip", std::string(60u << 10, 't')}})), all_texts);
  EXPECT_EQ(ok(call("menu.set_text", {{"rid", item}, {"text", "s"}})), nullptr);  // shorter always fits

  driver->report_load("main", PageLoadPhase::started);
  backend->drain();
  EXPECT_TRUE(call("event.listen", {{"event", most}}).value("ok", false));
  EXPECT_TRUE(call("menu.new", {{"kind", "text"}, {"text", most}}).value("ok", false));
}

}  // namespace
}  // namespace shellkit::testing
