// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/byte_strings.h"

namespace waveloom {

std::size_t find_code(const Bytes& text, const Bytes& code) {
  if (text.empty())
    return 0;
  const auto at = text.find(code);
  return at == Bytes::npos ? 0 : at + 1;
}

void replace_end_of_file_bytes(Bytes& line) {
  // A 26 is rare in dot data: jump from one to the next.
  for (auto at = line.find('\x1a'); at != Bytes::npos; at = line.find('\x1a', at + 1))
    line[at] = '\x18';
}

}  // namespace waveloom
