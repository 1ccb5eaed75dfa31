// Build-time tool: compresses a file with Brotli at the highest quality, so
// embedded pages take little room in the executable.
//
//   brotli-pack <input> <output>

#include <brotli/encode.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: brotli-pack <input> <output>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "brotli-pack: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> output(BrotliEncoderMaxCompressedSize(input.size()) + 64);
  std::size_t size = output.size();
  if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
                            reinterpret_cast<const std::uint8_t*>(input.data()), &size, output.data()) != BROTLI_TRUE) {
    std::cerr << "brotli-pack: compression failed\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(size));
  return out ? 0 : 1;
}
