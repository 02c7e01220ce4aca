// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the simulator's image= PNG: refused with a reason that names
// the file, or sent as whole printer lines of the line length the settings
// give, one line for each eight dot rows of the picture scaled to it.
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "software_controllers/simulator/picture_lines.h"
#include "support/files.h"

using namespace waveloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = fresh_directory() / "image.png";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  SimulatorOptions options = parse_simulator_options("image=" + file.string());
  const ControllerSettings settings;
  const auto length = static_cast<std::size_t>(line_length_of(settings));
  const Bytes line_start = options.newline + "\x1b*\x04" +
                           static_cast<char>(length % 256) +
                           static_cast<char>(length / 256);
  Bytes stream;
  try {
    stream = picture_stream(options, settings, 1);
  } catch (const std::invalid_argument& refused) {
    FUZZ_REQUIRE(std::string(refused.what()).find(file.string()) != std::string::npos);
    return 0;
  }
  const std::size_t line_bytes = line_start.size() + length;
  FUZZ_REQUIRE(stream.size() >= options.reset.size());
  const std::size_t lines_bytes = stream.size() - options.reset.size();
  FUZZ_REQUIRE(lines_bytes > 0 && lines_bytes % line_bytes == 0);
  for (std::size_t at = 0; at < lines_bytes; at += line_bytes)
    FUZZ_REQUIRE(stream.compare(at, line_start.size(), line_start) == 0);
  FUZZ_REQUIRE(stream.compare(lines_bytes, Bytes::npos, options.reset) == 0);
  return 0;
}
