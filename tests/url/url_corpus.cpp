/*
 * Builds a list of URL test inputs by copying the given seeds and appending generated entries.
 * Each new entry follows one of four recipes that join or pick strings from the tables here, and
 * some are then edited as code points between a decode and an encode, so that no edit splits a
 * multi-byte character. A single random generator is passed by reference through all the steps.
 * The order of draws is therefore part of the result: adding a draw, a table item or a switch case
 * can change the entries generated after it, even with the same seed.
 */
#include "url_corpus.h"

#include <array>
#include <string_view>

#include "shellkit/url/utf8.h"

namespace url_test {
namespace {

using namespace std::string_view_literals;

// SplitMix64: small, and the same sequence on every platform (unlike the
// standard distributions).
class Random {
 public:
  // The seed is the entire state, so equal seeds give equal sequences. Zero is a usable seed
  // because next() adds its constant before mixing.
  explicit Random(std::uint64_t seed) : m_state(seed) {}
  // The state moves on by a fixed odd step, and the shifts and multiplications scramble a copy of
  // it for the result. The arithmetic relies on unsigned 64-bit wraparound.
  std::uint64_t next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must not be zero, since the modulo would divide by it.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // Consumes one draw whatever the percentage. With 10, the results 0 to 9 out of 0 to 99 count as
  // true.
  bool chance(unsigned percent) { return below(100) < percent; }
  // Returns a reference into the container, which must not be empty and must outlive the use of
  // the result.
  template <typename Container>
  const auto& pick(const Container& items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t m_state;
};

using CodePoints = std::u32string;

// Expects valid UTF-8 and does no checking of its own. The lead byte gives the length and the top
// bits, and each following byte adds six more: for C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is
// 0xE9, "é".
CodePoints decode(std::string_view utf8) {
  CodePoints out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    // The second condition keeps a sequence cut off at the end from reading past the view.
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += cp;
    i += length;
  }
  return out;
}

// Reverses decode(). The code points come from decoded valid text and the edits only move them or
// switch ASCII case, so the output stays valid UTF-8 as CorpusEntry requires.
std::string encode(const CodePoints& cps) {
  std::string out;
  for (char32_t cp : cps) shellkit::url::append_utf8(out, cp);
  return out;
}

// The final colon is left out because app_url() adds it. "blob:https" brings an inner colon,
// giving a URL nested in another.
constexpr auto SCHEMES = std::to_array<std::string_view>(
    {"https",      "http",   "HTTPS", "HtTp", "ws",       "wss",      "ftp",   "file",       "blob:https", "blob:http",
     "javascript", "mailto", "data",  "sc",   "web+demo", "varnholt", "about", "nonspecial", "git+ssh",    "h-t.t+p"});

// Mostly "//", sometimes the forms special schemes forgive and others do not.
constexpr auto SLASHES =
    std::to_array<std::string_view>({"//", "//", "//", "//", "//", "//", "/", "\\\\", "///", "\\/"});

constexpr auto HOSTS = std::to_array<std::string_view>({"kestrune.com",
                                                        "KESTRUNE.COM",
                                                        "www.kestrune.com.",
                                                        "preview.kestrune.com",
                                                        "accounts.kestrune.com",
                                                        "downloads.kestrune.com",
                                                        "signin-dev.example",
                                                        "localhost",
                                                        "LOCALHOST",
                                                        "127.0.0.1",
                                                        "0x7f.1",
                                                        "0177.0.0.1",
                                                        "2130706433",
                                                        "0x7F000001",
                                                        "127.1",
                                                        "192.168.0.257",
                                                        "1.2.3.4.",
                                                        "0x100000000",
                                                        "09.1",
                                                        "[::1]",
                                                        "[0:0:0:0:0:ffff:7f00:1]",
                                                        "[::ffff:127.0.0.1]",
                                                        "[1:2::3:4:5]",
                                                        "[::]",
                                                        "bücher.de",
                                                        "xn--bcher-kva.de",
                                                        "例え.テスト",
                                                        "faß.de",
                                                        "ＫＥＳＴＲＵＮＥ.com",
                                                        "kestrune%2ecom",
                                                        "%6Bestrune.com",
                                                        "ex%41mple.com",
                                                        "a.b.c.d.e",
                                                        "under_score.com",
                                                        "kestrune。com",
                                                        "-dash-.com",
                                                        "1.2.3",
                                                        "0x"});

// The repeated empty strings are weights: three of ten picks give no user info. Each other entry
// carries its own "@", and "u%40x:p@ss@" has a second one, of which only the last ends the user
// info.
constexpr auto USERINFOS = std::to_array<std::string_view>(
    {"", "", "", "user@", "user:pass@", "u%40x:p@ss@", ":@", "user:@", ":secret@", "a b:c|d@"});

// 65535 is the largest port and 65536 one too many. ":00443" tests leading zeros, and ":" is a
// port separator with no digits.
constexpr auto PORTS = std::to_array<std::string_view>(
    {"", "", "", ":443", ":80", ":8080", ":0", ":65535", ":65536", ":00443", ":", ":21"});

// Dot segments appear both plain and percent-encoded, next to drive letters, backslashes and
// broken escapes, which URL parsers treat specially.
constexpr auto PATHS = std::to_array<std::string_view>({"",
                                                        "/",
                                                        "/dashboard",
                                                        "/dashboard/websites/acme-shop/inbox",
                                                        "/dashboard/websites/acme-shop/inbox/",
                                                        "/a/./b/../c",
                                                        "/%2e%2E/x",
                                                        "/a/%2e./b",
                                                        "\\dashboard\\x",
                                                        "//double//slash",
                                                        "/C:/x",
                                                        "/C|/x",
                                                        "/ümlaut/ß",
                                                        "/sp ace",
                                                        "/a^b`c",
                                                        "/{x}",
                                                        "/..",
                                                        "/./.",
                                                        "/a/b/..",
                                                        "/%2F/%5C",
                                                        "/a%zz/%",
                                                        "/auth/callback",
                                                        "/dashboard/websites/%E2%9C%93",
                                                        "/a\"b<c>"});

// An empty string means no query, while "?" is a query that is present but empty; the two
// serialize differently.
constexpr auto QUERIES =
    std::to_array<std::string_view>({"", "", "?tab=open", "?q=a b", "?'quote'", "?x=ü", "?", "?a=1&b=%zz",
                                     "?redirect=https://kestrune.com/x", "?<>\"`{}"});

constexpr auto FRAGMENTS = std::to_array<std::string_view>({"", "", "#m42", "#a b", "#<x>", "#ü", "#", "#`{}"});

// "sc:opaque" and "about:blank" have no slash after the scheme, so their paths are opaque and only
// a fragment can be resolved against them. They make otherwise good relative inputs fail.
constexpr auto APP_BASES = std::to_array<std::string_view>(
    {"https://kestrune.com/dashboard/websites/acme-shop/inbox", "https://kestrune.com/dashboard/",
     "http://localhost:3000/dashboard?x=1#y", "https://user:pw@preview.kestrune.com:8443/a/b/c",
     "file:///home/user/kestrune/index.html", "file:///C:/Users/kestrune/index.html", "file://server/share/x",
     "varnholt://open/dashboard", "sc://host/a/b", "sc:opaque", "about:blank", "blob:https://kestrune.com/1b2c"});

// Some of these depend on the base's scheme: "http:x" is relative to an http base but absolute
// against any other. "" and " " both resolve to the base without its fragment, since outer spaces
// are trimmed.
constexpr auto RELATIVE_INPUTS = std::to_array<std::string_view>({"../inbox?x",
                                                                  "/dashboard",
                                                                  "//other.example/x",
                                                                  "?q=1",
                                                                  "#f",
                                                                  "..\\x",
                                                                  "./a/../b",
                                                                  "%2e%2e/x",
                                                                  "C|/x",
                                                                  "/C:/y",
                                                                  "",
                                                                  " ",
                                                                  "\\\\server\\share",
                                                                  "inbox",
                                                                  "../../../../x",
                                                                  ".",
                                                                  "..",
                                                                  "//",
                                                                  "///x",
                                                                  "http:x",
                                                                  "https:/x",
                                                                  "file:y",
                                                                  "sc:z",
                                                                  "?",
                                                                  "#",
                                                                  "a?b#c"});

// Pieces inserted by mutations: delimiters, dots in all spellings, percent
// escapes, IDNA-relevant characters, controls.
constexpr auto INSERTS = std::to_array<std::string_view>({"/",
                                                          "\\",
                                                          ":",
                                                          "@",
                                                          ".",
                                                          "%",
                                                          "?",
                                                          "#",
                                                          "[",
                                                          "]",
                                                          " ",
                                                          "\t",
                                                          "\n",
                                                          "0",
                                                          "x",
                                                          "A",
                                                          "é",
                                                          "ß",
                                                          "ü",
                                                          "\xC2\xAD",
                                                          "\xE2\x80\x8D",
                                                          "。",
                                                          "Ｋ",
                                                          "^",
                                                          "|",
                                                          "\"",
                                                          "<",
                                                          "'",
                                                          "%2e",
                                                          "%2E",
                                                          "%00",
                                                          "%41",
                                                          "%zz",
                                                          "xn--",
                                                          "..",
                                                          "\x01",
                                                          "\x7F",
                                                          "0x",
                                                          "::",
                                                          "255",
                                                          "\xEF\xBF\xBD",
                                                          "ا",
                                                          "\x00"sv,
                                                          "\\\\"});

// Parts are drawn independently, so many results are invalid on purpose. Each pick has its own
// statement because the operands of one long + expression could be evaluated in any order, which
// would make the sequence of draws depend on the compiler.
std::string app_url(Random& random) {
  std::string url(random.pick(SCHEMES));
  url += ':';
  // About one in ten gets no slashes, as in "https:kestrune.com", which special schemes still read
  // as a host and others as a path.
  if (!random.chance(10)) url += random.pick(SLASHES);
  url += random.pick(USERINFOS);
  url += random.pick(HOSTS);
  url += random.pick(PORTS);
  url += random.pick(PATHS);
  url += random.pick(QUERIES);
  url += random.pick(FRAGMENTS);
  return url;
}

// Applies one to three edits in place. An edit that lands at the very end may do nothing, so the
// result can equal the input.
void mutate(CodePoints& cps, Random& random) {
  const std::size_t steps = 1 + random.below(3);
  for (std::size_t step = 0; step < steps; ++step) {
    // The range includes the position after the last code point, so that an insertion can also
    // append. The cases that need an existing code point test for it themselves.
    const std::size_t at = cps.empty() ? 0 : random.below(cps.size() + 1);
    switch (random.below(6)) {
      case 0:
      // Sharing two of the six values makes insertion twice as likely as each other edit.
      case 1: cps.insert(at, decode(random.pick(INSERTS))); break;
      case 2:
        // Removes one to three code points; erase() stops at the end if fewer remain.
        if (at < cps.size()) cps.erase(at, 1 + random.below(3));
        break;
      case 3:
        // Only the first code point of the piece is used, so "%2e" contributes "%". Every piece
        // must be non-empty for front(), which is why the NUL piece is a sv literal: as a plain C
        // string it would have length zero.
        if (at < cps.size()) cps[at] = decode(random.pick(INSERTS)).front();
        break;
      case 4:
        // Repeats up to eight code points in front of themselves: "abcd" at 1 with length 2
        // becomes "abcbcd". substr() makes a copy, so inserting into the same string is fine.
        if (at < cps.size()) cps.insert(at, cps.substr(at, 1 + random.below(8)));
        break;
      default:
        // Switches the case of ASCII letters among at most six code points and leaves the rest as
        // they are.
        for (std::size_t i = at; i < cps.size() && i < at + 6; ++i) {
          if (cps[i] >= 'a' && cps[i] <= 'z')
            cps[i] -= 'a' - 'A';
          else if (cps[i] >= 'A' && cps[i] <= 'Z')
            cps[i] += 'a' - 'A';
        }
        break;
    }
  }
}

}  // namespace

// The seeds come first and unchanged, followed by exactly count generated entries. Duplicates are
// not removed, so the size is always the sum of both.
std::vector<CorpusEntry> make_corpus(const std::vector<CorpusEntry>& seeds, std::size_t count, std::uint64_t seed) {
  Random random(seed);
  std::vector<CorpusEntry> corpus = seeds;
  corpus.reserve(seeds.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    CorpusEntry entry;
    switch (random.below(4)) {
      case 0:  // an app-shaped absolute URL
        entry.input = app_url(random);
        break;
      case 1: {  // a relative reference against an app base
        entry.input = random.pick(RELATIVE_INPUTS);
        entry.base = std::string(random.pick(APP_BASES));
        // Half of the references stay as listed, so the plain forms are tested as well as the
        // damaged ones.
        if (random.chance(50)) {
          CodePoints cps = decode(entry.input);
          mutate(cps, random);
          entry.input = encode(cps);
        }
        break;
      }
      case 2: {  // a mutated app URL
        CodePoints cps = decode(app_url(random));
        mutate(cps, random);
        entry.input = encode(cps);
        // A base matters here when a mutation has destroyed the scheme, because the input may then
        // be read as relative.
        if (random.chance(20)) entry.base = std::string(random.pick(APP_BASES));
        break;
      }
      default: {  // a mutated WPT case, sometimes with another base
        // With no seeds the pick is skipped, since it would divide by zero, and the mutation
        // starts from an empty string. The two branches produce a temporary copy, which the
        // reference keeps alive until the end of this block.
        const CorpusEntry& original = seeds.empty() ? CorpusEntry{} : random.pick(seeds);
        CodePoints cps = decode(original.input);
        mutate(cps, random);
        entry.input = encode(cps);
        // The seed keeps its own base, or its lack of one, unless the next line replaces it.
        entry.base = original.base;
        if (random.chance(15)) entry.base = std::string(random.pick(APP_BASES));
        break;
      }
    }
    corpus.push_back(std::move(entry));
  }
  return corpus;
}

}  // namespace url_test
