// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace waveloom {

class FileSystem;
class ImageWriter;

extern const char export_help[];

// waveloom-export: every picture file named (read through files) becomes a
// PNG (made by images) beside it or in the -o folder. A file that cannot be
// converted is one line on err and the others are still converted. Returns 0
// when all were, 1 when any failed, 2 for a bad option.
int run_export(const std::vector<std::string>& arguments, FileSystem& files,
               ImageWriter& images, std::ostream& out, std::ostream& err);

}  // namespace waveloom
