#pragma once
// The page bridge's wire format: one JSON envelope per message.
//
// Page to native (BackendEvents::on_page_message):
//   {"kind":"invoke","id":<uint>,"cmd":"<operation>","args":<object>}
// Native to page (Backend::deliver_to_page):
//   {"kind":"reply","id":<uint>,"ok":true,"value":<json>}
//   {"kind":"reply","id":<uint>,"ok":false,"error":<string>}
//   {"kind":"event","event":"<name>","payload":<json>}
//
// The event bus rides on invoke, checked like every other operation:
//   "event.emit"     {"event":<name>,"payload":<json text>}   to all
//   "event.emit_to"  {"target":<label>,"event":<name>,"payload":<json text>}
//   "event.listen"   {"event":<name>}            replies with a listener id
//   "event.unlisten" {"event":<name>,"id":<uint>}
// Event payloads from pages travel as JSON text so native listeners receive
// exactly what the page sent. A page receives "event" envelopes only for names
// it listens to; its listeners end with its document.

#include <cstddef>
#include <string_view>

namespace shellkit::bridge {

// The most one page message may be, in bytes of its UTF-8 text. Larger ones
// are refused before they are parsed (DocumentGate::admit), with oversized_error;
// the relay of the WebKitGTK backend refuses them in the page's own process,
// so their text never reaches the shell.
inline constexpr std::size_t max_message_bytes = 4u << 20;
inline constexpr std::string_view oversized_error = "message larger than 4 MiB";
// How deeply a page message's objects and arrays may nest (the envelope is
// level 1); a deeper one is refused with too_deep_error before anything of it
// is built. Menus' descriptions, 32 submenus deep, fit well inside.
inline constexpr std::size_t max_message_depth = 128;
inline constexpr std::string_view too_deep_error = "message nests deeper than 128 levels";

inline constexpr std::string_view kind_invoke = "invoke";
inline constexpr std::string_view kind_reply = "reply";
inline constexpr std::string_view kind_event = "event";

// The page API is one global of every top-frame document, named by the
// application (Settings::page_api_name). The framework's page scripts write
// page_api_placeholder where that name goes; it is filled in before a script
// reaches a page.
inline constexpr std::string_view page_api_placeholder = "@PAGE_API@";

}  // namespace shellkit::bridge
