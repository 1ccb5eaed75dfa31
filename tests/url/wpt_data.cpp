/*
 * Reads a whole file from the compiled-in data directory and repairs its text before parsing it;
 * an unreadable file or malformed JSON throws.
 */
#include "wpt_data.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/url_parse_io.h"

namespace url_test {

nlohmann::json load_wpt_json(const std::string& file_name) {
  const std::string path = std::string(KESTRUNE_WPT_URL_DIR) + "/" + file_name;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(url_parse_io::json_text_to_usv(text.str()));
}

}  // namespace url_test
