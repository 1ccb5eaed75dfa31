#pragma once
// RFC 3339 timestamps, as release manifests date their releases.

#include <string_view>

namespace shellkit::services::update {

// Whether text is an RFC 3339 date-time: YYYY-MM-DD, "T", hh:mm:ss with an
// optional fraction, then "Z" or an offset ±hh:mm. The date must exist
// (leap years counted); seconds may be 60 (a leap second). "T" and "Z" may
// be lower case, as the grammar allows; nothing else is accepted.
bool is_rfc3339_timestamp(std::string_view text);

}  // namespace shellkit::services::update
