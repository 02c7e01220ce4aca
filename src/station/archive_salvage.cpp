// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive_salvage.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <set>

#include "station/json_text.h"
#include "station/utc_time.h"

namespace waveloom {
namespace {

// Finishes pictures that an earlier run left under way. salvage_leftovers gathers picture numbers
// from the folder's file names and hands each to salvage_one, which works in two stages. Without a
// whole final record it mends the growing PNGs, chooses a free stem and writes that record; then,
// from the record alone, it gives the files their lasting names. The final record divides the
// stages: once it is whole, a later run skips the mending and carries on with the naming. The name
// builders and number_of must therefore agree on the same file names.
constexpr std::size_t most_record_bytes = std::size_t{1} << 20;
// Limit for reading a PNG whole into memory: 268435456 bytes, which also keeps the sizes handed to
// zlib within 32 bits.
constexpr std::size_t most_png_bytes = std::size_t{256} << 20;
// 8 bytes of signature, then the IHDR chunk: 4 of length, 4 of type, 13 of data and 4 of CRC.
constexpr std::size_t png_header_size = 33;  // signature and IHDR
constexpr int band_rows = 8;                 // a printer line's rows of ink

// Reads big-endian, as PNG stores its numbers: 00 00 01 02 gives 258. The cast to unsigned char
// keeps a byte over 127 from being sign-extended into the upper bits. The caller makes sure that
// four bytes are there.
std::uint32_t get_32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Appends the most significant byte first, the reverse of get_32.
void put_32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

// Starting from 0 gives the CRC-32 that PNG uses. The range is not checked here, so callers must
// have tested it against the size.
std::uint32_t crc_of(const std::string& bytes, std::size_t at, std::size_t count) {
  return static_cast<std::uint32_t>(crc32(
      0, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(count)));
}

// The length field counts the data alone, while the CRC covers type and data together. With empty
// data, as for IEND, the chunk is 12 bytes long.
std::string chunk(const char* type, const std::string& data) {
  std::string out;
  put_32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_32(out, crc_of(body, 0, body.size()));
  return out;
}

// Takes decimal digits only. The limit of 18 digits keeps the sum from overflowing a 64-bit
// unsigned long. Zero is refused because number_of returns 0 for a name that is not a leftover's.
// After a refusal n may hold part of a number and must not be used.
bool parse_number(const std::string& digits, unsigned long& n) {
  if (digits.empty() || digits.size() > 18)
    return false;
  n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  return n > 0;
}

// The picture number a leftover's name holds; 0 when it is not one.
unsigned long number_of(const std::string& name) {
  unsigned long n = 0;
  // For .growing-12-grey.png the head and the tail take 9 characters each, and the 12 between them
  // is parsed. The .png suffix would fit that name too, but would leave 12-grey, which is not a
  // number.
  for (const char* suffix : {"-grey.png", ".png", ".json"}) {
    const std::string tail = suffix;
    const std::string head = ".growing-";
    if (name.size() > head.size() + tail.size() &&
        name.compare(0, head.size(), head) == 0 &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
        parse_number(name.substr(head.size(), name.size() - head.size() - tail.size()),
                     n))
      return n;
  }
  // The size test comes first so that head and tail cannot overlap and the length of the middle
  // cannot wrap below zero.
  const std::string head = ".ready-", tail = ".json";
  if (name.size() > head.size() + tail.size() &&
      name.compare(0, head.size(), head) == 0 &&
      name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
      parse_number(name.substr(head.size(), name.size() - head.size() - tail.size()), n))
    return n;
  return 0;
}

// Does the work on a file, closing it whether or not the work fails.
template <typename Work>
void closing(ArchiveFolder& folder, int file, Work work) {
  try {
    work(file);
  } catch (...) {
    folder.close(file);
    throw;
  }
  // Outside the try block, so that an exception from this close does not lead to a second close of
  // the same file.
  folder.close(file);
}

// A growing PNG cut back to its last whole chunk of rows that make whole
// units (a printer line's 8 rows of ink, a row of grey) and closed there:
// the compressed stream ended, IEND, the height in its header. Returns the
// rows kept; 0 when it holds none, and then it is left as it is. Each
// stretch of rows was flushed through the compressor into an IDAT chunk of
// its own, so the stream can be ended after any of them.
int mend_png(ArchiveFolder& folder, const std::string& name, int unit) {
  const std::string bytes = folder.read(name, most_png_bytes);
  // The size is tested first; every fixed offset into the header read below relies on it.
  if (bytes.size() < png_header_size ||
      bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0)
    return 0;
  // In the file the width stands at byte 16, the height at 20 and the depth at 24. The height is
  // not read, since the rows are counted from the data instead.
  const std::uint32_t width = get_32(bytes, 16);
  const int depth = static_cast<unsigned char>(bytes[24]);
  if (width == 0 || width > (1u << 20) || (depth != 1 && depth != 8))
    return 0;
  // Each row starts with a filter byte. At depth 1 the dots are packed eight to a byte and rounded
  // up: a width of 10 takes 2 bytes, so the stride is 3.
  const std::size_t stride = 1 + (depth == 1 ? (width + 7) / 8 : width);

  // Zeroed fields make zlib use its own allocator and start without input.
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    throw std::system_error(ENOMEM, std::generic_category(), name);
  // The running Adler-32 of the uncompressed rows. It is needed because a stream ended early must
  // close with the checksum of just the rows it keeps.
  std::uint32_t adler = static_cast<std::uint32_t>(adler32(0, nullptr, 0));
  std::uint64_t out = 0;
  // These three values belong together and change only at a chunk end that is fit to cut at, so a
  // later torn chunk cannot spoil them.
  int kept_rows = 0;
  std::size_t kept_end = png_header_size;
  std::uint32_t kept_adler = adler;
  std::string block(64 * 1024, '\0');
  // 12 is what a chunk takes beyond its data: length, type and CRC. The loop condition also keeps
  // the subtraction below from wrapping.
  for (std::size_t at = png_header_size; at + 12 <= bytes.size();) {
    const std::uint32_t length = get_32(bytes, at);
    // The length must pass before the CRC is read, or get_32 could run past the end.
    if (length > bytes.size() - at - 12 ||
        get_32(bytes, at + 8 + length) != crc_of(bytes, at + 4, 4 + length))
      break;  // torn by the crash
    const std::size_t end = at + 12 + length;
    if (bytes.compare(at + 4, 4, "IDAT") != 0)
      break;
    // The inflater keeps its state from chunk to chunk, as the IDAT chunks together form one
    // stream. The const_cast only suits the type of next_in; inflate does not write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at + 8));
    z.avail_in = length;
    int result = Z_OK;
    // Goes round again while input is left or the block came back full, since more output may then
    // be waiting. Z_BUF_ERROR only means that no progress was possible and counts as the normal
    // end of a chunk.
    do {
      z.next_out = reinterpret_cast<Bytef*>(block.data());
      z.avail_out = static_cast<uInt>(block.size());
      result = inflate(&z, Z_SYNC_FLUSH);
      const std::size_t made = block.size() - z.avail_out;
      adler = static_cast<std::uint32_t>(adler32(
          adler, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(made)));
      out += made;
    } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    // The chunk that ended the stream is put on again below.
    if (result != Z_OK && result != Z_BUF_ERROR)
      break;
    // With a stride of 3 and a unit of 8, 48 bytes are 16 rows and can be kept; 50 bytes end
    // inside a row and cannot. Such a chunk does not end the scan, as a later one may reach a
    // boundary.
    const std::uint64_t rows = out / stride;
    if (out == rows * stride && rows % static_cast<std::uint64_t>(unit) == 0 &&
        rows > 0 && rows <= (1u << 30)) {
      kept_rows = static_cast<int>(rows);
      kept_end = end;
      kept_adler = adler;
    }
    at = end;
  }
  inflateEnd(&z);
  if (kept_rows == 0)
    return 0;

  std::string header = bytes.substr(0, png_header_size);
  std::string height;
  put_32(height, static_cast<std::uint32_t>(kept_rows));
  header.replace(20, 4, height);
  std::string crc;
  // The IHDR checksum covers type and data, 17 bytes from offset 12, so it must be worked out
  // after the height is put in.
  put_32(crc, crc_of(header, 12, 17));
  header.replace(29, 4, crc);
  // An empty last block of fixed codes, then the check of all the rows.
  std::string last("\x03\x00", 2);
  // The text above is given its length because its second byte is zero and would otherwise end it.
  put_32(last, kept_adler);
  // Cutting comes before appending, so no torn bytes remain behind the new end. If this is
  // interrupted, mending can be repeated: the scan starts behind the header, does not use the
  // stored height and stops at a torn or closing chunk.
  closing(folder, folder.open_existing(name), [&](int file) {
    folder.resize(file, static_cast<std::int64_t>(kept_end));
    folder.write_at(file, static_cast<std::int64_t>(kept_end),
                    chunk("IDAT", last) + chunk("IEND", {}));
    folder.write_at(file, 0, header);
    folder.sync(file);
  });
  return kept_rows;
}

// The size test keeps a single quote mark from being taken for both ends.
std::string unquoted(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

std::string stem_of(const std::string& png) {
  return png.size() > 4 && png.compare(png.size() - 4, 4, ".png") == 0
             ? png.substr(0, png.size() - 4)
             : png;
}

// The stem itself, or with -2, -3 and so on, when it is taken.
std::string unused_stem(ArchiveFolder& folder, const std::string& wanted) {
  // All three names must be free, because the picture, its grey version and its record share one
  // stem.
  for (int number = 1;; ++number) {
    const std::string stem = number == 1 ? wanted : wanted + "-" + std::to_string(number);
    if (!folder.taken(stem + ".png") && !folder.taken(stem + ".json") &&
        !folder.taken(stem + "-grey.png"))
      return stem;
  }
}

void remove_if_there(ArchiveFolder& folder, const std::string& name) {
  if (folder.plain(name))
    folder.remove(name);
}

// The bytes are synced before the file is closed, so salvage_one starts naming files only after
// its record has been written out.
void write_new(ArchiveFolder& folder, const std::string& name, const std::string& bytes) {
  closing(folder, folder.create_new(name), [&](int file) {
    folder.write_at(file, 0, bytes);
    folder.sync(file);
  });
}

// True when the picture was kept, false when it held nothing.
bool salvage_one(ArchiveFolder& folder, unsigned long n) {
  const std::string ink = growing_png_name(n), grey = growing_grey_name(n),
                    first = first_record_name(n), final = final_record_name(n);
  std::string record = folder.plain(final) ? folder.read(final, most_record_bytes) : "";
  if (!whole_record(record)) {
    // Torn while it was written: nothing was named yet.
    remove_if_there(folder, final);
    const std::string draft =
        folder.plain(first) ? folder.read(first, most_record_bytes) : "";
    // Its last line's time, before the mending touches it.
    const std::int64_t last_line_us = folder.plain(ink) ? folder.modified_us(ink) : 0;
    // A whole first record is required as well, because the picture's lasting name and its other
    // fields come from it.
    const int rows =
        whole_record(draft) && folder.plain(ink) ? mend_png(folder, ink, band_rows) : 0;
    if (rows == 0) {
      for (const std::string& name : {ink, grey, first})
        remove_if_there(folder, name);
      return false;
    }
    // Grey is optional: when none of it can be kept, the picture is still saved and its record
    // says null.
    const int grey_rows = folder.plain(grey) ? mend_png(folder, grey, 1) : 0;
    if (grey_rows == 0)
      remove_if_there(folder, grey);
    const std::string stem =
        unused_stem(folder, stem_of(unquoted(field_of(draft, "png"))));
    record = with_field(draft, "png", json_string(stem + ".png"));
    record = with_field(record, "grey",
                        grey_rows > 0 ? json_string(stem + "-grey.png") : "null");
    record = with_field(record, "end", json_string(iso_utc(last_line_us)));
    // 24 rows kept are 24 / 8 = 3 printer lines.
    record = with_field(record, "lines", std::to_string(rows / band_rows));
    record = with_field(record, "complete", "false");
    // From here on the choice of stem is fixed, and a repeated run reads it from this record
    // instead of choosing another.
    write_new(folder, final, record);
  }
  // Named as its final record says, whatever of it was named already.
  const std::string stem = stem_of(unquoted(field_of(record, "png")));
  // Three cases: the growing PNG is still there and gets its name; it is gone but its name is
  // taken, so an earlier run had come this far; or neither exists and the rest is removed.
  if (folder.plain(ink))
    folder.publish(ink, stem + ".png");
  else if (!folder.taken(stem + ".png")) {
    for (const std::string& name : {grey, first, final})
      remove_if_there(folder, name);
    return false;
  }
  if (folder.plain(grey)) {
    if (field_of(record, "grey") == "null")
      folder.remove(grey);
    else
      folder.publish(grey, stem + "-grey.png");
  }
  // Named after the pictures, so that an interruption before this leaves the .ready- file for the
  // next start to find. A first record left over after it is removed then, having no PNG to mend.
  folder.publish(final, stem + ".json");
  remove_if_there(folder, first);
  return true;
}

}  // namespace

// A change to any of these four patterns must be made in number_of too, or the leftovers will not
// be found.
std::string growing_png_name(unsigned long n) {
  return ".growing-" + std::to_string(n) + ".png";
}
std::string growing_grey_name(unsigned long n) {
  return ".growing-" + std::to_string(n) + "-grey.png";
}
std::string first_record_name(unsigned long n) {
  return ".growing-" + std::to_string(n) + ".json";
}
std::string final_record_name(unsigned long n) {
  return ".ready-" + std::to_string(n) + ".json";
}

// The search text begins with a line break and two spaces, so it matches a key only at the start
// of its line. The trailing comma stays outside the replaced part: 12, becomes 3, when the value
// is 3. The value goes in as it is, so strings must come already quoted.
std::string with_field(const std::string& record, const std::string& key,
                       const std::string& value) {
  const std::string start = "\n  \"" + key + "\": ";
  const std::size_t at = record.find(start);
  if (at == std::string::npos)
    return record;
  const std::size_t from = at + start.size();
  std::size_t to = record.find('\n', from);
  if (to == std::string::npos)
    return record;
  if (to > from && record[to - 1] == ',')
    --to;
  return record.substr(0, from) + value + record.substr(to);
}

// Finds the value as with_field does and returns it without the trailing comma but with its
// quotes, which is why callers pass names through unquoted.
std::string field_of(const std::string& record, const std::string& key) {
  const std::string start = "\n  \"" + key + "\": ";
  const std::size_t at = record.find(start);
  if (at == std::string::npos)
    return {};
  const std::size_t from = at + start.size();
  std::size_t to = record.find('\n', from);
  if (to == std::string::npos)
    return {};
  if (to > from && record[to - 1] == ',')
    --to;
  return record.substr(from, to - from);
}

// Looks at both ends and at the png field, without which no stem could be had.
bool whole_record(const std::string& record) {
  return record.size() > 4 && record.compare(0, 2, "{\n") == 0 &&
         record.compare(record.size() - 3, 3, "\n}\n") == 0 &&
         !field_of(record, "png").empty();
}

Salvage salvage_leftovers(ArchiveFolder& folder) {
  Salvage salvage;
  // One picture can leave several files; the set handles its number once, and collects before
  // anything in the folder is changed.
  std::set<unsigned long> numbers;
  for (const std::string& name : folder.names())
    if (const unsigned long n = number_of(name); n && folder.plain(name))
      numbers.insert(n);
  // A thumbnail cut short holds nothing the chart does not: the gallery
  // shows the chart itself without one.
  for (const std::string& name : folder.names()) {
    if (name.rfind(".thumb-", 0) != 0 || !folder.plain(name))
      continue;
    try {
      folder.remove(name);
      ++salvage.removed;
    } catch (const std::system_error& error) {
      // The count is still 0 only at the first failure, so later ones do not replace the reason.
      if (salvage.failed++ == 0)
        salvage.reason = error.code().message();
    }
  }
  for (const unsigned long n : numbers) {
    // Each picture has its own try block, so a system error on one does not stop the others.
    // Exceptions of other types pass through to the caller.
    try {
      if (salvage_one(folder, n))
        ++salvage.kept;
      else
        ++salvage.removed;
    } catch (const std::system_error& error) {
      if (salvage.failed++ == 0)
        salvage.reason = error.code().message();
    }
  }
  return salvage;
}

std::string salvage_report(const Salvage& salvage) {
  // Nothing found gives an empty text rather than a line of zeros.
  if (salvage.kept + salvage.removed + salvage.failed == 0)
    return {};
  std::string text =
      "waveloom-fax: archive: an earlier run ended with pictures under way: " +
      std::to_string(salvage.kept) + " kept with their records, " +
      std::to_string(salvage.removed) + " empty leftover(s) removed";
  if (salvage.failed > 0)
    text += ", " + std::to_string(salvage.failed) + " left for the next start (" +
            salvage.reason + ")";
  return text + "\n";
}

}  // namespace waveloom
