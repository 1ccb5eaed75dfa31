/*
 * Converts notification records between JSON and structs, reporting failures as error text instead
 * of throwing for a missing key or a wrong type. string_field checks one key, read_destination
 * applies it to five, and read_notification builds on read_destination with the same object.
 * write_destination produces the text that read_destination_text reads back.
 */
#include "src/notifications/records.h"

#include "shellkit/support/json_strict.h"

namespace kestrune::notifications {

using json = nlohmann::json;

namespace {

std::string missing(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string wrong_type(std::string_view key, std::string_view expected) {
  return "invalid type for `" + std::string(key) + "`: expected " + std::string(expected);
}

std::expected<std::string, std::string> string_field(const json& object, std::string_view key) {
  // find tells a missing key from one that holds null: the first is a missing field, the second a
  // wrong type.
  const auto it = object.find(key);
  if (it == object.end()) {
    return std::unexpected(missing(key));
  }
  if (!it->is_string()) {
    return std::unexpected(wrong_type(key, "a string"));
  }
  return it->get<std::string>();
}

}  // namespace

std::expected<Destination, std::string> read_destination(const json& value) {
  if (!value.is_object()) {
    return std::unexpected("invalid type: expected a map");
  }
  Destination d;
  // Pairs each JSON key with the member it fills. The table's order decides which error is
  // reported when several fields are bad.
  const std::pair<std::string_view, std::string*> fields[] = {
      {"id", &d.id},     {"accountId", &d.account_id}, {"websiteId", &d.website_id}, {"websiteSlug", &d.website_slug},
      {"href", &d.href},
  };
  for (const auto& [key, target] : fields) {
    auto field = string_field(value, key);
    if (!field) {
      return std::unexpected(field.error());
    }
    *target = std::move(*field);
  }
  return d;
}

std::expected<Destination, std::string> read_destination_text(std::string_view text) {
  auto value = shellkit::parse_json_unique_keys(text);
  if (!value) {
    return std::unexpected("not a JSON object with unique keys");
  }
  return read_destination(*value);
}

std::string write_destination(const Destination& d) {
  // ordered_json keeps the order of insertion, where plain json would sort the keys. Equal records
  // therefore give the same text, which matters because that text serves as an identifier.
  nlohmann::ordered_json object;
  object["id"] = d.id;
  object["accountId"] = d.account_id;
  object["websiteId"] = d.website_id;
  object["websiteSlug"] = d.website_slug;
  object["href"] = d.href;
  // Invalid UTF-8 is written as U+FFFD rather than failing: a record read
  // from a JSON string always holds valid UTF-8, so this only guards.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<Notification, std::string> read_notification(const json& value) {
  if (!value.is_object()) {
    return std::unexpected("invalid type: expected a map");
  }
  Notification n;
  // The destination's keys sit beside "title" and "body" in one object, so the whole value is
  // passed; keys it does not know are ignored there.
  auto destination = read_destination(value);
  if (!destination) {
    return std::unexpected(destination.error());
  }
  n.destination = std::move(*destination);
  auto title = string_field(value, "title");
  if (!title) {
    return std::unexpected(title.error());
  }
  n.title = std::move(*title);
  auto body = string_field(value, "body");
  if (!body) {
    return std::unexpected(body.error());
  }
  n.body = std::move(*body);

  const auto ids = value.find("eventIds");
  if (ids == value.end()) {
    return std::unexpected(missing("eventIds"));
  }
  if (!ids->is_array()) {
    return std::unexpected(wrong_type("eventIds", "a sequence of strings"));
  }
  // An empty array is accepted at this point and gives an empty list.
  n.event_ids.reserve(ids->size());
  for (const auto& id : *ids) {
    // A single entry of another type fails the whole record; no partial list is returned.
    if (!id.is_string()) {
      return std::unexpected(wrong_type("eventIds", "a sequence of strings"));
    }
    n.event_ids.push_back(id.get<std::string>());
  }

  const auto epoch = value.find("epoch");
  if (epoch == value.end()) {
    return std::unexpected(missing("epoch"));
  }
  // Tested first because values above 2^63-1 fit only the unsigned form. The next branch takes
  // non-negative numbers stored as signed, so 5 passes either way, while -1 and 1.0 reach the
  // error.
  if (epoch->is_number_unsigned()) {
    n.epoch = epoch->get<std::uint64_t>();
  } else if (epoch->is_number_integer() && epoch->get<std::int64_t>() >= 0) {
    n.epoch = static_cast<std::uint64_t>(epoch->get<std::int64_t>());
  } else {
    return std::unexpected(wrong_type("epoch", "u64"));
  }
  return n;
}

}  // namespace kestrune::notifications
