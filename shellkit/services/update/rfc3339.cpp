/*
 * Checks a timestamp at fixed offsets: the first 19 characters hold date and time, after which an
 * index walks over the optional fraction to the offset. The small readers report text that is too
 * short as a failure, so the checks need not measure it first.
 */
#include "shellkit/services/update/rfc3339.h"

namespace shellkit::services::update {

namespace {

// Reads exactly `count` digits at `at`; -1 when they are not all digits.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) {
    return -1;
  }
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return -1;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

bool at(std::string_view text, std::size_t index, char c) { return index < text.size() && text[index] == c; }

}  // namespace

bool is_rfc3339_timestamp(std::string_view text) {
  // full-date: YYYY-MM-DD
  const int year = digits(text, 0, 4);
  const int month = digits(text, 5, 2);
  const int day = digits(text, 8, 2);
  // days_in_month indexes its table with month, so the range tests must come before it in this
  // condition. A part that was not all digits arrives as -1 and fails the same tests.
  if (year < 0 || !at(text, 4, '-') || !at(text, 7, '-') || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month)) {
    return false;
  }
  if (!at(text, 10, 'T') && !at(text, 10, 't')) {
    return false;
  }
  // partial-time: hh:mm:ss[.frac]
  const int hour = digits(text, 11, 2);
  const int minute = digits(text, 14, 2);
  const int second = digits(text, 17, 2);
  if (hour < 0 || hour > 23 || !at(text, 13, ':') || minute < 0 || minute > 59 || !at(text, 16, ':') || second < 0 ||
      second > 60) {
    return false;
  }
  std::size_t i = 19;
  if (at(text, i, '.')) {
    // first marks where digits must begin, so a time ending in "12:00:00.Z" is refused for its
    // empty fraction.
    const std::size_t first = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
    }
    if (i == first) {
      return false;
    }
  }
  // time-offset: Z or ±hh:mm, and nothing after it
  if (at(text, i, 'Z') || at(text, i, 'z')) {
    return i + 1 == text.size();
  }
  if (!at(text, i, '+') && !at(text, i, '-')) {
    return false;
  }
  const int offset_hour = digits(text, i + 1, 2);
  const int offset_minute = digits(text, i + 4, 2);
  // The offset takes six characters: in "2024-02-29T12:00:00+01:00" i is 19 and 19 + 6 is the
  // length, 25, so trailing text fails.
  return offset_hour >= 0 && offset_hour <= 23 && at(text, i + 3, ':') && offset_minute >= 0 && offset_minute <= 59 &&
         i + 6 == text.size();
}

}  // namespace shellkit::services::update
