#pragma once
// Percent-encoding with the encode sets of the URL Standard, always as UTF-8.
//
// Every set contains the C0 controls and all bytes above 0x7E, so a UTF-8 string
// comes out as pure ASCII. Pure functions; thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace shellkit::url {

enum class EncodeSet : std::uint8_t {
  c0_control,       // C0 controls and non-ASCII (opaque paths and hosts)
  fragment,         // + space " < > `
  query,            // C0 control + space " # < >
  special_query,    // query + '
  path,             // query + ? ^ ` { }
  userinfo,         // path + / : ; = @ [ \ ] |
  component,        // userinfo + $ % & + ,  (encodeURIComponent-like)
  form_urlencoded,  // component + ! ' ( ) ~
};

// True when the byte is percent-encoded by the set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends bytes to out, percent-encoding ("%XX", upper-case hex) every byte of the set.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);
std::string percent_encode(std::string_view bytes, EncodeSet set);

// Replaces each "%XX" (two hex digits) by its byte; any other '%' stays as it is.
std::string percent_decode(std::string_view text);

// A value of application/x-www-form-urlencoded text (a query's name or
// value): "+" becomes a space, then percent_decode, and the bytes are read
// as UTF-8, each ill-formed sequence replaced by U+FFFD, so the result is
// always valid UTF-8.
std::string form_urlencoded_decode(std::string_view text);

}  // namespace shellkit::url
