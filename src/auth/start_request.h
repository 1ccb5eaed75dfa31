#pragma once
// The page's request for a browser sign-in: the "desktop-auth-start" event.

#include <string>
#include <string_view>

namespace kestrune::auth {

// The request id of the event's payload: the string held by the key
// "requestId" of a JSON object; the empty text for anything else (not JSON,
// not an object, no such key, a value that is not a string). Pure.
std::string auth_request_id(std::string_view payload);

}  // namespace kestrune::auth
