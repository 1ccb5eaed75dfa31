#pragma once
// Clicks that reach the shell as the application action
// notification_click_action (a server that activates the application, or
// anyone else on the session bus) are taken only for messages the shell
// itself posted. The action target of each posted message is its
// identifier behind a MAC (libsodium's crypto_auth, HMAC-SHA-512-256) under
// a key of the shell's own:
//
//   <the MAC, 64 hexadecimal digits> "." <identifier>
//
// The key is 32 random bytes in the file notification-click.key of the
// shell's configuration folder (the folder owner-only, the file 0600), made
// on first use and kept, so that a click on a message kept from an earlier
// run counts when the bus starts the shell for it. A key file that is not
// the user's own regular file of 32 bytes readable by nobody else is
// replaced by a new key.
//
// Threading: any thread.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::notifications {

inline constexpr char click_key_file[] = "notification-click.key";

struct ClickKey {
  std::array<unsigned char, 32> bytes{};
};

// Reads the key in folder, or makes it; the error says why neither works.
std::expected<ClickKey, std::string> read_or_make_click_key(const std::filesystem::path& folder);

// read_or_make_click_key, once per folder for the life of the process;
// nullopt when there is no key (an empty folder, or one it cannot use):
// then nothing is sealed and no action click is taken.
std::optional<ClickKey> click_key(const std::filesystem::path& folder);

std::string seal_click_target(const ClickKey& key, std::string_view identifier);

// The identifier a target carries when its MAC is this key's; nullopt for
// anything else.
std::optional<std::string> open_click_target(const ClickKey& key, std::string_view target);

}  // namespace kestrune::notifications
