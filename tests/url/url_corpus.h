#pragma once
// A deterministic corpus of URL inputs for differential testing: the WPT inputs,
// app-shaped URLs (the shapes the shell navigates and checks) and mutations of both.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace url_test {

struct CorpusEntry {
  std::string input;                // valid UTF-8
  std::optional<std::string> base;  // valid UTF-8
};

// WPT cases are given as seeds; `count` more entries are generated from them and
// from app-shaped templates with a fixed-seed generator, so the corpus is the
// same on every run.
std::vector<CorpusEntry> make_corpus(const std::vector<CorpusEntry>& seeds, std::size_t count, std::uint64_t seed);

}  // namespace url_test
