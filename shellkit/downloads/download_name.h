#pragma once
// The file name a download is saved under. Nothing a server or a page says
// about the name may reach outside the download folder or hide the file:
// only the last path component is kept, and it is cleaned.
//
// Pure: any thread.

#include <string>
#include <string_view>

namespace shellkit {

// The longest name kept, in bytes: room is left for " (999)" and ".part"
// within the file system's 255.
inline constexpr std::size_t download_name_limit = 200;

// The suggested name's last component ("/" and "\" both separate), with
// control characters and bytes that are not UTF-8 dropped, leading dots and
// spaces and trailing spaces removed, cut to download_name_limit at a
// character boundary (an extension of up to 16 bytes survives the cut).
// "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The n-th alternative of a name (n >= 1): "report (n).csv", "notes (n)".
std::string numbered_download_name(std::string_view name, unsigned n);

}  // namespace shellkit
