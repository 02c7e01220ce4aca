#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "shell/program.h"

namespace waveloom {

namespace place {
constexpr int list_picture_files = 401;
constexpr int find_picture_file = 402;
constexpr int delete_empty_picture_file = 403;
constexpr int open_saved_picture = 404;
constexpr int read_picture_header = 405;
constexpr int read_picture_data = 406;
}  // namespace place

// A picture file being read back: the file and the bytes read from it that
// are not yet cut into lines.
struct SavedPicture {
  FileHandle file = -1;
  Bytes buffer;
};

// Reads the header of a picture file open for reading, on top of start; the
// bytes read past it stay in the buffer. Fails with 62 when the file holds no
// whole header within the first few kilobytes.
SettingsRecord read_picture_header(FileSystem& files, SavedPicture& picture,
                                   const SettingsRecord& start);

// Appends up to chunk more bytes of the file to the buffer; false once the
// file has no more data.
bool read_picture_data(FileSystem& files, SavedPicture& picture, std::int64_t chunk);

enum class PictureEnding { end_of_file, end_of_picture_code, key };

// Asks for a picture file (the question in the status bar) until a name with
// the picture extension names a file that is not empty; "*" lists the picture
// files. Nothing when the answer is empty.
std::optional<Bytes> ask_for_picture_file(Program& program, const Bytes& question);

// Opens the file and reads its header into the settings in force. The device
// strings and the end-of-picture code stay as they were derived last.
SavedPicture open_saved_picture(Program& program, const Bytes& name);

// Hands every complete stored line of the file, in order, to output, one line
// a pass, until the file ends, the end-of-picture code comes or a key is
// taken.
PictureEnding run_saved_picture(Program& program, SavedPicture& picture,
                                const std::function<void(Bytes&)>& output);

}  // namespace waveloom
