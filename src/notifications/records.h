#pragma once
// The records that travel with a notification: where it leads (Destination)
// and what a page asks the shell to show (Notification).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::notifications {

struct Destination {
  std::string id;
  std::string account_id;
  std::string website_id;
  std::string website_slug;
  std::string href;

  friend bool operator==(const Destination&, const Destination&) = default;
};

struct Notification {
  Destination destination;
  std::string title;
  std::string body;
  std::vector<std::string> event_ids;  // in the order given
  std::uint64_t epoch = 0;
};

// Reads an object whose five keys "id", "accountId", "websiteId",
// "websiteSlug" and "href" all hold strings; other keys are ignored. The
// error names what is wrong ("missing field `href`", "invalid type for
// `websiteId`: expected a string"). Lengths are not checked here.
std::expected<Destination, std::string> read_destination(const nlohmann::json& value);

// The same, from JSON text (the identifier of a system notification). Text
// that is not JSON, or names a key twice, cannot be read.
std::expected<Destination, std::string> read_destination_text(std::string_view text);

// One compact object with exactly the five keys in the order above; reading
// it back gives the same record.
std::string write_destination(const Destination& destination);

// Reads a notification: the five destination keys at the top level, "title"
// and "body" (strings), "eventIds" (an array of strings) and "epoch" (an
// integer from 0 to 2^64-1). Text lengths and counts are the send command's
// to check.
std::expected<Notification, std::string> read_notification(const nlohmann::json& value);

}  // namespace kestrune::notifications
