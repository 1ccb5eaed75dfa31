#include "shellkit/url/idna.h"

#include <unicode/uidna.h>

#include <array>
#include <memory>
#include <vector>

#include "shellkit/url/url.h"
#include "shellkit/url/utf8.h"

namespace shellkit::url {
namespace {

// The IDNA mapping table changed in Unicode 15.1 (characters that had been
// disallowed became mapped or ignored, U+1E9E maps to U+00DF instead of "ss").
// ICU releases before 74 carry the older table, so these changes are applied
// before ICU sees the domain; with a newer ICU they are no-ops. The one change
// that cannot be expressed as a mapping (U+1806 becoming valid) is not covered.
struct MappingUpdate {
  char32_t first;
  char32_t last;
  char32_t target;  // the mapping of `first` (consecutive for a range); 0 = ignored
};

constexpr std::array<MappingUpdate, 19> MAPPING_UPDATES{{
    {0x04C0, 0x04C0, 0x04CF},    // CYRILLIC LETTER PALOCHKA
    {0x10A0, 0x10C5, 0x2D00},    // GEORGIAN CAPITAL LETTERs AN..HOE
    {0x115F, 0x1160, 0},         // HANGUL CHOSEONG/JUNGSEONG FILLER
    {0x17B4, 0x17B5, 0},         // KHMER VOWEL INHERENT AQ/AA
    {0x180E, 0x180E, 0},         // MONGOLIAN VOWEL SEPARATOR
    {0x1E9E, 0x1E9E, 0x00DF},    // LATIN CAPITAL LETTER SHARP S
    {0x2061, 0x2063, 0},         // invisible operators
    {0x206A, 0x206F, 0},         // deprecated format characters
    {0x2132, 0x2132, 0x214E},    // TURNED CAPITAL F
    {0x2183, 0x2183, 0x2184},    // ROMAN NUMERAL REVERSED ONE HUNDRED
    {0x3164, 0x3164, 0},         // HANGUL FILLER
    {0xFFA0, 0xFFA0, 0},         // HALFWIDTH HANGUL FILLER
    {0x1D173, 0x1D17A, 0},       // MUSICAL SYMBOL BEGIN/END formatting
    {0x2F868, 0x2F868, 0x36FC},  // CJK COMPATIBILITY IDEOGRAPHs
    {0x2F874, 0x2F874, 0x5F53},
    {0x2F91F, 0x2F91F, 0x243AB},
    {0x2F95F, 0x2F95F, 0x7AEE},
    {0x2F9BF, 0x2F9BF, 0x45D7},
    {0, 0, 0},
}};

const MappingUpdate* find_update(char32_t cp) {
  for (const auto& update : MAPPING_UPDATES) {
    if (update.last == 0) break;
    if (cp >= update.first && cp <= update.last) return &update;
  }
  return nullptr;
}

// Decodes one UTF-8 sequence at bytes[i]; returns its length, or 0 when the bytes
// there are not a well-formed sequence (they are then left for ICU to reject).
std::size_t decode_at(std::string_view bytes, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  std::size_t length = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return length;
}

// Applies MAPPING_UPDATES; returns false when nothing changed (result untouched).
bool apply_mapping_updates(std::string_view domain, std::string& result) {
  bool changed = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < domain.size();) {
    char32_t cp = 0;
    const std::size_t length = decode_at(domain, i, cp);
    if (length == 0) {
      ++i;
      continue;
    }
    const MappingUpdate* update = cp >= 0x04C0 ? find_update(cp) : nullptr;
    if (update != nullptr) {
      if (!changed) result.clear();
      changed = true;
      result.append(domain.substr(copied, i - copied));
      if (update->target != 0) append_utf8(result, update->target + (cp - update->first));
      copied = i + length;
    }
    i += length;
  }
  if (changed) result.append(domain.substr(copied));
  return changed;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaPtr = std::unique_ptr<UIDNA, IdnaCloser>;

IdnaPtr open_uts46(std::uint32_t extra_options) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                    UIDNA_NONTRANSITIONAL_TO_UNICODE | extra_options,
                                &status);
  if (U_FAILURE(status)) return nullptr;
  return IdnaPtr(idna);
}

// ICU's UTS #46 objects are immutable and safe to share between threads.
const UIDNA* uts46(DomainRules rules) {
  static const IdnaPtr lenient = open_uts46(0);
  static const IdnaPtr strict = open_uts46(UIDNA_USE_STD3_RULES);
  return rules == DomainRules::strict ? strict.get() : lenient.get();
}

// Errors that only exist because of CheckHyphens and VerifyDnsLength, which the
// lenient rules turn off.
constexpr std::uint32_t LENIENT_IGNORED_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                                 UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool icu_to_ascii(std::string& out, std::string_view domain, DomainRules rules) {
  const UIDNA* idna = uts46(rules);
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return false;
  std::string updated;
  if (apply_mapping_updates(domain, updated)) domain = updated;

  std::array<char, 256> stack_buffer{};
  std::vector<char> heap_buffer;
  char* buffer = stack_buffer.data();
  auto capacity = static_cast<std::int32_t>(stack_buffer.size());
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), buffer,
                                               capacity, &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    heap_buffer.resize(static_cast<std::size_t>(length));
    buffer = heap_buffer.data();
    capacity = length;
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), buffer, capacity,
                                    &info, &status);
  }
  if (U_FAILURE(status)) return false;
  std::uint32_t errors = info.errors;
  if (rules == DomainRules::lenient) errors &= ~LENIENT_IGNORED_ERRORS;
  if (errors != 0) return false;
  out.append(buffer, static_cast<std::size_t>(length));
  return true;
}

enum : std::uint8_t { FORBIDDEN_HOST = 1, FORBIDDEN_DOMAIN = 2 };

constexpr std::array<std::uint8_t, 256> make_forbidden_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) table[c] |= FORBIDDEN_HOST;
  for (unsigned c = 0; c < 256; ++c) {
    if ((table[c] & FORBIDDEN_HOST) != 0 || c <= 0x20 || c == '%' || c == 0x7F) table[c] |= FORBIDDEN_DOMAIN;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> FORBIDDEN = make_forbidden_table();

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) { return (FORBIDDEN[c] & FORBIDDEN_HOST) != 0; }

bool is_forbidden_domain_code_point(unsigned char c) { return (FORBIDDEN[c] & FORBIDDEN_DOMAIN) != 0; }

bool append_domain_to_ascii(std::string& out, std::string_view domain, DomainRules rules) {
  const std::size_t start = out.size();
  if (rules == DomainRules::lenient) {
    // An ASCII domain is only lower-cased: even an "xn--" label is kept as it is.
    out.resize(start + domain.size());
    char* const ascii = out.data() + start;
    unsigned forbidden = domain.empty() ? 1U : 0U;
    unsigned high = 0;
    for (std::size_t i = 0; i < domain.size(); ++i) {
      const auto c = static_cast<unsigned char>(domain[i]);
      high |= c;
      forbidden |= FORBIDDEN[c] & FORBIDDEN_DOMAIN;
      ascii[i] = static_cast<char>(c + (static_cast<unsigned>(c - 'A') < 26U ? ('a' - 'A') : 0));
    }
    if ((high & 0x80) == 0) {
      if (forbidden != 0) out.resize(start);
      return forbidden == 0;
    }
    out.resize(start);
  }
  if (!icu_to_ascii(out, domain, rules)) return false;
  bool valid = out.size() > start;
  for (std::size_t i = start; valid && i < out.size(); ++i) {
    valid = (FORBIDDEN[static_cast<unsigned char>(out[i])] & FORBIDDEN_DOMAIN) == 0;
  }
  if (!valid) out.resize(start);
  return valid;
}

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string out;
  const std::string valid = is_valid_utf8(domain) ? std::string() : to_valid_utf8(domain);
  if (!append_domain_to_ascii(out, valid.empty() ? domain : valid,
                              be_strict ? DomainRules::strict : DomainRules::lenient)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace shellkit::url
