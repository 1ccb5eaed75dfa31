#pragma once
// What the sign-in listener answers on its port: the done page in the UI
// language after the callback it waits for, "Ignored." to everything else.
// Pure functions; any thread.

#include <string>
#include <string_view>

#include "src/texts/language.h"

namespace kestrune::auth {

// The done page in the given language, and in the UI language of now.
std::string loopback_done_html(UiLanguage language);
std::string loopback_done_html();
// The page for every other request, always English.
std::string loopback_ignored_html();

// The whole HTTP answer around a body: status 200, the content type, no
// caching, the connection closed, and the body's length in bytes.
std::string loopback_response(std::string_view body);

}  // namespace kestrune::auth
