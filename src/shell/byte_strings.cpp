/*
 * Finds a code by its position counted from 1, 0 meaning absent, and swaps 0x1A for 0x18 in place.
 */
#include "shell/byte_strings.h"

#include <algorithm>

namespace waveloom {

std::size_t find_code(const Bytes& text, const Bytes& code) {
  if (text.empty()) return 0;
  const auto at = text.find(code);
  return at == Bytes::npos ? 0 : at + 1;
}

void replace_end_of_file_bytes(Bytes& line) {
  std::replace(line.begin(), line.end(), '\x1a', '\x18');
}

}  // namespace waveloom
