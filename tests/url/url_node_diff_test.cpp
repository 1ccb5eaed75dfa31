// Differential test against a second WHATWG URL parser: Node's URL.
//
// A fixed-seed corpus (WPT inputs, app-shaped URLs and mutations of both) goes
// through tools/url-parse and through tests/url/node_url.js; every line must
// agree. Skipped when node is not installed.
//
// Node 20's URL (ada 2.x) predates some changes of the URL Standard that the
// web-platform-tests data already checks, and has a few bugs. A difference is
// excused only when one of these rules accounts for it exactly:
//
// Node behind the URL Standard, each proven by a WPT case that this parser
// passes and Node fails:
//  - a space ending an opaque path before "?" or "#" is "%20"
//    (urltestdata.json "non-special:opaque  ?hi");
//  - "^" in a path is percent-encoded
//    (urltestdata.json "foo://host/ !\"$%&'()*+,-./:;<=>@[\\]^_`{|}~");
//  - an all-ASCII domain is only lower-cased, so an "xn--" label that is not
//    valid Punycode does not fail (urltestdata.json "http://a.b.c.xn--pokxncvks",
//    "https://xn--/"; toascii.json "xn--a");
//  - the Unicode 15.1 IDNA mapping changes (toascii.json "ẞ.com", "Ӏ.com",
//    "Ↄ.com", "look\u180Eout.net", "look\u206Bout.net", "\U0002F868.com").
//
// Node bugs that no WPT case reaches; the rule each breaks is one the WPT data
// does check in other shapes:
//  - ".." as the whole path of a non-special URL with a host gives Node an empty
//    path instead of "/" ("sc://h/.." is "sc://h/"; WPT checks the same step on a
//    non-special URL without a host);
//  - Node resolves a relative reference that contains "#" (not first) against a
//    base with an opaque path, which must fail ("a#b" against "sc:x"; WPT: "i"
//    against "sc:sd" fails);
//  - after a segment starting with ".", Node stops removing "." and ".."
//    segments ("https://h/x/.a/b/./c"; WPT: "http://example.com/foo/bar/../ton/../../a");
//  - Node applies the bidi rule per label only, not to every label of a domain
//    with right-to-left text ("http://1.\u0627/" fails; toascii.json "\u064Aa"
//    shows CheckBidi is on).

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "shellkit/url/url.h"
#include "tools/url_parse_io.h"
#include "url_corpus.h"
#include "wpt_data.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
    out.append(text.substr(done, at - done)).append(to);
    done = at + from.size();
  }
  return out.append(text.substr(done));
}

std::vector<url_test::CorpusEntry> wpt_seeds() {
  std::vector<url_test::CorpusEntry> seeds;
  for (const auto& test : url_test::load_wpt_json("urltestdata.json")) {
    if (test.is_string()) continue;
    url_test::CorpusEntry entry{test["input"], std::nullopt};
    if (!test["base"].is_null()) entry.base = test["base"].get<std::string>();
    seeds.push_back(std::move(entry));
  }
  for (const auto& test : url_test::load_wpt_json("toascii.json")) {
    if (!test.is_string()) seeds.push_back({"https://" + test["input"].get<std::string>() + "/x", std::nullopt});
  }
  return seeds;
}

bool has_dot_segment(std::string_view path) {
  for (std::string_view dot : {"/./", "/../"}) {
    if (path.find(dot) != std::string_view::npos) return true;
  }
  return path.ends_with("/.") || path.ends_with("/..");
}

bool has_right_to_left_letter(std::string_view text) {
  // Hebrew, Arabic, Syriac, Thaana, NKo ... (U+0590..U+08FF) are two-byte UTF-8
  // sequences with lead bytes 0xD6..0xE0 (0xE0 0xA0..0xA3 for U+0800..U+08FF).
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xD6 && lead <= 0xDF) return true;
    if (lead == 0xE0 && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) <= 0xA3) {
      return true;
    }
  }
  return false;
}

// "." followed by a hostname, so a label test can look for ".xn--" at any
// label. Appended rather than `"." + text`: GCC 12 at -O3 misreads that
// operator+ as an overlapping copy (a -Wrestrict false positive).
std::string dotted(const json& hostname) {
  std::string host = ".";
  host += hostname.get_ref<const std::string&>();
  return host;
}

// The rules of the file comment, applied to one differing line; returns the rule's
// name or an empty string.
std::string excuse(const url_test::CorpusEntry& entry, const json& ours, const json& node) {
  const bool ours_failed = ours.contains("failure");
  const bool node_failed = node.contains("failure");
  if (!ours_failed && !node_failed) {
    const std::string path = ours["pathname"];
    const bool opaque = !path.empty() && path[0] != '/' && ours["host"] == "";
    if (opaque && path.ends_with("%20")) {
      json adjusted = ours;
      const std::string node_path = path.substr(0, path.size() - 3) + " ";
      const std::string href = ours["href"];
      const std::size_t at = ours["protocol"].get<std::string>().size();
      adjusted["href"] = href.substr(0, at) + node_path + href.substr(at + path.size());
      adjusted["pathname"] = node_path;
      if (adjusted == node) return "opaque path space";
    }
    json ours_caret = ours;
    json node_caret = node;
    for (const char* field : {"href", "pathname"}) {
      ours_caret[field] = replace_all(ours[field].get<std::string>(), "%5E", "^");
      node_caret[field] = replace_all(node[field].get<std::string>(), "%5E", "^");
    }
    if (ours_caret == node_caret) return "'^' in path";

    // Node's href misses exactly the one "/" that is our whole path.
    const std::string ours_href = ours["href"];
    const std::string node_href = node["href"];
    const auto ours_url = shellkit::url::Url::parse(ours_href);
    if (path == "/" && node["pathname"] == "" && ours_url && !ours_url->is_special() &&
        ours_url->host_kind() != shellkit::url::HostKind::none) {
      const std::size_t k = ours_url->pathname().data() - ours_url->href().data();
      json adjusted = node;
      adjusted["pathname"] = "/";
      adjusted["href"] = node_href.substr(0, k) + "/" + node_href.substr(k);
      if (adjusted == ours) return "Node bug: '..' as the whole non-special path";
    }
    // Node's own result, parsed again, is ours: Node left dot segments in place.
    if (has_dot_segment(node["pathname"].get<std::string>())) {
      const auto reparsed = shellkit::url::Url::parse(node_href);
      if (reparsed && json::parse(url_parse_io::reply(reparsed).dump()) == ours)
        return "Node bug: dot segments after a '.x' segment";
    }
  }
  if (!ours_failed && node_failed) {
    const std::string host = dotted(ours["hostname"]);
    if (host.find(".xn--") != std::string::npos) return "ASCII xn-- label";
  }
  if (ours_failed && !node_failed) {
    const std::string input = entry.input;
    const auto base = entry.base ? shellkit::url::Url::parse(*entry.base) : std::nullopt;
    const auto hash = input.find('#');
    if (base && base->has_opaque_path() && hash != std::string::npos && hash != input.find_first_not_of(" \t\n\r")) {
      return "Node bug: relative reference with '#' against an opaque path";
    }
    const std::string node_host = dotted(node["hostname"]);
    if (has_right_to_left_letter(input) && node_host.find(".xn--") != std::string::npos) {
      return "Node bug: bidi rule across labels";
    }
  }
  for (std::string_view changed : {"\u1E9E", "\u04C0", "\u2183", "\u180E", "\u206B", "\U0002F868"}) {
    if (entry.input.find(changed) != std::string::npos) return "Unicode 15.1 IDNA mapping";
  }
  return {};
}

std::vector<json> read_replies(const fs::path& path) {
  std::vector<json> replies;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) replies.push_back(json::parse(line, nullptr, false));
  return replies;
}

TEST(UrlNodeDifferential, CorpusAgreesWithNode) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";

  const auto corpus = url_test::make_corpus(wpt_seeds(), 10000, 0x4B657374'72756E65ULL);
  const fs::path dir = fs::temp_directory_path() / ("url-node-diff-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream requests(dir / "requests.jsonl");
    for (const auto& entry : corpus) {
      const json request = {{"input", entry.input}, {"base", entry.base ? json(*entry.base) : json(nullptr)}};
      requests << request.dump(-1, ' ', true) << '\n';
    }
  }
  const std::string requests = (dir / "requests.jsonl").string();
  const std::string ours_path = (dir / "ours.jsonl").string();
  const std::string node_path = (dir / "node.jsonl").string();
  ASSERT_EQ(std::system(("'" URL_PARSE_TOOL "' < '" + requests + "' > '" + ours_path + "'").c_str()), 0);
  ASSERT_EQ(std::system(("node '" NODE_URL_SCRIPT "' < '" + requests + "' > '" + node_path + "'").c_str()), 0);
  const auto ours = read_replies(ours_path);
  const auto node = read_replies(node_path);
  fs::remove_all(dir);
  ASSERT_EQ(ours.size(), corpus.size());
  ASSERT_EQ(node.size(), corpus.size());

  std::map<std::string, int> excused;
  int differences = 0;
  int failures_agreed = 0;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    if (ours[i].contains("failure") && node[i].contains("failure")) ++failures_agreed;
    if (ours[i] == node[i]) continue;
    const std::string rule = excuse(corpus[i], ours[i], node[i]);
    if (!rule.empty()) {
      ++excused[rule];
      continue;
    }
    if (++differences <= 10) {
      ADD_FAILURE() << "input " << json(corpus[i].input).dump() << " base "
                    << (corpus[i].base ? json(*corpus[i].base).dump() : "null") << "\n  ours: " << ours[i].dump()
                    << "\n  node: " << node[i].dump();
    }
  }
  std::printf("node differential: %zu inputs compared (%d failing on both sides), %d differences\n", corpus.size(),
              failures_agreed, differences);
  for (const auto& [rule, count] : excused) std::printf("  excused: %s: %d\n", rule.c_str(), count);
  EXPECT_EQ(differences, 0);
}

}  // namespace
