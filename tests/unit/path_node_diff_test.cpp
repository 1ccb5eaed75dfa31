// The page's path operations against Node's path.posix on a table of
// tricky inputs: empty, ".", "..", repeated and trailing slashes, dots in
// names, non-ASCII. Skipped when node is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "shellkit/operations/posix_path.h"
#include "tests/support/process.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;
namespace path = shellkit::operations::path;

const std::vector<std::string> inputs = {
    "",
    ".",
    "..",
    "/",
    "//",
    "///",
    "/.",
    "/..",
    "./",
    "../",
    "a",
    "a/",
    "a//",
    "/a",
    "//a",
    "///a",
    "/a/b",
    "/a/b/",
    "/a//b//",
    "a/b/../c",
    "a/../..",
    "../a/b",
    "/../a",
    "a/./b/.",
    ".hidden",
    "/x/.hidden",
    "file.",
    "file..",
    "a.b.c",
    "..a",
    "...",
    ".a.",
    "/a.b/c",
    "/a.b/c/",
    "a/b.txt/",
    "zażółć.txt",
    "/ścieżka//ü/../é.tar.gz",
    "日本/語/./ファイル.md",
    "a\\b.c",
    " /sp ace/ ",
    "/a/b/c/../../..",
    "/a/b/c/../../../..",
    "./../.",
};

TEST(PathNodeDiffTest, AgreesWithNodePathPosix) {
  if (run_process({"node", "--version"}).status != 0) {
    GTEST_SKIP() << "node is not installed";
  }
  // The questions for Node and our own answers are kept in two lists that match by index. Adding
  // to both in one place keeps case i and answer i together.
  json cases = json::array();
  std::vector<json> ours;
  const auto add = [&](const char* op, std::vector<std::string> args, json answer) {
    // The two name and value pairs make a JSON object, while args, being a vector, becomes an
    // array even when it holds exactly two strings.
    cases.push_back({{"op", op}, {"args", args}});
    ours.push_back(std::move(answer));
  };
  for (const auto& p : inputs) {
    add("basename", {p}, path::basename(p));
    add("dirname", {p}, path::dirname(p));
    add("extname", {p}, path::extname(p));
    add("isAbsolute", {p}, path::is_absolute(p));
    add("normalize", {p}, path::normalize(p));
    for (const char* ext : {".txt", "c", "b.txt", ""}) {
      if (ext[0] != '\0') {
        add("basename", {p, ext}, path::basename(p, ext));
      }
    }
    // The second part covers a plain name, an absolute path, an empty string, a climb with a
    // trailing slash, and the input itself. An absolute part separates the two operations: for "a"
    // and "/b", join gives "a/b" but resolve starts over and gives "/b".
    for (const auto& q : {std::string("b"), std::string("/b"), std::string(""), std::string("../c/"), p}) {
      const std::vector<std::string> parts{p, q};
      add("join", parts, path::join(parts));
      // A fixed base keeps the answers independent of the folder the test runs in. The Node side
      // has to use the same one, or each relative case would differ.
      add("resolve", parts, path::resolve(parts, "/cwd/here"));
    }
  }
  // With no parts at all, Node's join answers "." and its resolve answers the base folder.
  add("join", {}, path::join(std::vector<std::string>{}));
  add("resolve", {}, path::resolve(std::vector<std::string>{}, "/cwd/here"));

  // The process id keeps test runs going on at the same time from sharing a file.
  const auto file = std::filesystem::temp_directory_path() / ("path-cases-" + std::to_string(::getpid()) + ".json");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Node opens it.
  std::ofstream(file) << cases.dump();
  const auto node = run_process({"node", NODE_PATH_SCRIPT, file.string()});
  // Removed before the assertions, since a failed ASSERT returns at once and would leave the file
  // behind.
  std::filesystem::remove(file);
  ASSERT_EQ(node.status, 0) << node.output;
  const json answers = json::parse(node.output);
  // The loop indexes answers by positions in ours, so a length mismatch has to stop the test here.
  ASSERT_EQ(answers.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // Node answers basename(p, ext) of a path of slashes alone with the
    // path itself for some extensions; without ext it answers "", and so
    // do we either way.
    const auto& args = cases[i]["args"];
    // The search for a non-slash also finds nothing in an empty string, hence the extra emptiness
    // check: "" takes the ordinary comparison below, while "//" with ".txt" is handled here.
    if (cases[i]["op"] == "basename" && args.size() == 2 &&
        args[0].get<std::string>().find_first_not_of('/') == std::string::npos && !args[0].get<std::string>().empty()) {
      EXPECT_EQ(ours[i], "");
      EXPECT_TRUE(answers[i] == "" || answers[i] == args[0]) << cases[i].dump();
      continue;
    }
    EXPECT_EQ(ours[i], answers[i]) << cases[i].dump();
  }
}

}  // namespace
}  // namespace kestrune::testing
