#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace waveloom {

using PngColour = std::array<std::uint8_t, 3>;  // red, green, blue

// Fills one row of colour numbers (indices into the palette), width entries.
using PngRow = std::function<void(int y, std::vector<std::uint8_t>& row)>;

// Writes a palette PNG of width x height, one row at a time, so that the
// picture never has to be held whole. Two colours are stored at one bit a dot.
// Throws std::runtime_error naming the file when it cannot be written.
void write_png(const std::filesystem::path& file, int width, int height,
               const std::vector<PngColour>& palette, const PngRow& row);

// White paper and black ink: colour 0 blank, colour 1 inked.
inline const std::vector<PngColour> paper_and_ink = {{{255, 255, 255}, {0, 0, 0}}};

}  // namespace waveloom
