#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace waveloom {

using PngColour = std::array<std::uint8_t, 3>;  // red, green, blue

// A palette PNG of width x height written a row at a time, so that the
// picture never has to be held whole. Two colours are stored at one bit a
// dot, four at two, more at eight. It is written under a hidden name beside
// its own and takes its name at finish, so that a file already there stays
// until the new one is whole; one left unfinished (a failure, or destroyed
// before finish) is removed. Any size a PNG can hold is written. Throws
// std::runtime_error naming the file and the reason when it cannot be.
class PngRowWriter {
 public:
  PngRowWriter(const std::filesystem::path& file, int width, int height,
               const std::vector<PngColour>& palette);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  int bits_per_dot() const { return bits_per_dot_; }
  // Bytes of a packed row.
  std::size_t row_bytes() const { return row_bytes_; }
  // The next row, packed as the PNG keeps it: bits_per_dot() bits a dot, the
  // leftmost dot in the top bits of the first byte, unused bits 0.
  void write_row(const std::uint8_t* packed);
  // After the last row.
  void finish();

 private:
  // The file being written under its hidden name; removed unless finished.
  struct File {
    std::filesystem::path name;
    std::filesystem::path hidden;
    std::FILE* out = nullptr;
    ~File();
  };
  struct Png;
  [[noreturn]] void fail(const char* why);

  File file_;
  std::unique_ptr<Png> png_;
  int bits_per_dot_;
  std::size_t row_bytes_;
};

// Fills one row of colour numbers (indices into the palette), width entries.
using PngRow = std::function<void(int y, std::vector<std::uint8_t>& row)>;

// Writes a palette PNG from rows of colour numbers, packed here.
void write_png(const std::filesystem::path& file, int width, int height,
               const std::vector<PngColour>& palette, const PngRow& row);

// White paper and black ink: colour 0 blank, colour 1 inked.
inline const std::vector<PngColour> paper_and_ink = {{{255, 255, 255}, {0, 0, 0}}};

}  // namespace waveloom
