// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include "picture/picture_file.h"
#include "platform/bytes.h"

namespace waveloom {

struct Program;

namespace place {
constexpr int list_picture_files = 401;
constexpr int find_picture_file = 402;
constexpr int delete_empty_picture_file = 403;
constexpr int open_saved_picture = 404;
constexpr int read_picture_header = 405;
constexpr int read_picture_data = 406;
}  // namespace place

enum class PictureEnding { end_of_file, end_of_picture_code, key };

// Asks for a picture file (the question in the status bar) until a name with
// the picture extension names a file that is not empty; "*" lists the picture
// files. Nothing when the answer is empty.
std::optional<Bytes> ask_for_picture_file(Program& program, const Bytes& question);

// Opens the file and reads its header into the settings in force. The device
// strings and the end-of-picture code stay as they were derived last.
PictureReader open_saved_picture(Program& program, const Bytes& name);

// Hands every complete stored line of the file, in order, to output, one line
// a pass, until the file ends, the end-of-picture code comes or a key is
// taken.
PictureEnding run_saved_picture(Program& program, PictureReader& picture,
                                const std::function<void(Bytes&)>& output);

}  // namespace waveloom
