// The page's document-start scripts joined into one script still behave as
// separate scripts do: in order, each seeing what the earlier ones left in
// the global scope, and one that throws keeps neither its error (reported
// as uncaught) nor the later ones from running. Node runs the bundle;
// skipped when node is not installed.

#include "shellkit/app/document_start_bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/support/process.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

json run_in_node(const std::string& script) {
  const auto file = std::filesystem::temp_directory_path() / ("bundle-" + std::to_string(::getpid()) + ".js");
  std::ofstream(file) << script;
  const auto node = run_process({"node", NODE_RUN_SCRIPT, file.string()});
  std::filesystem::remove(file);
  EXPECT_EQ(node.status, 0) << node.output;
  return json::parse(node.output, nullptr, false);
}

struct BundleCase {
  const char* what;
  std::vector<std::string> parts;
  json trace;
  json reported;
};

TEST(DocumentStartBundleTest, PartsRunAsSeparateScriptsWould) {
  if (run_process({"node", "--version"}).status != 0) {
    GTEST_SKIP() << "node is not installed";
  }
  const BundleCase cases[] = {
      {"in order",
       {"window.trace = ['a'];", "window.trace.push('b');", "trace.push('c');"},
       {"a", "b", "c"},
       json::array()},
      {"a part that throws",
       {"window.trace = ['a'];", "window.trace.push('b'); throw new Error('boom'); window.trace.push('never');",
        "window.trace.push('c');"},
       {"a", "b", "c"},
       {"boom"}},
      {"two parts that throw",
       {"window.trace = []; throw new Error('first');", "window.trace.push('b');", "throw new Error('last');"},
       {"b"},
       {"first", "last"}},
      {"a part ending in a line comment",
       {"window.trace = ['a']; // the end", "window.trace.push('b')"},
       {"a", "b"},
       json::array()},
      {"declarations reach the global scope",
       {"var shared = 'var';\nfunction helper() { return 'function'; }", "window.trace = [shared, helper()];"},
       {"var", "function"},
       json::array()},
      {"a read-only global stays read-only",
       {"Object.defineProperty(window, 'flag', { value: 1 });", "window.flag = 2; window.trace = [window.flag];"},
       {1},
       json::array()},
  };
  for (const auto& c : cases) {
    const json result = run_in_node(shellkit::document_start_bundle(c.parts));
    ASSERT_TRUE(result.is_object()) << c.what;
    EXPECT_EQ(result["thrown"], nullptr) << c.what;
    EXPECT_EQ(result["trace"], c.trace) << c.what;
    EXPECT_EQ(result["reported"], c.reported) << c.what;
  }
}

}  // namespace
}  // namespace kestrune::testing
