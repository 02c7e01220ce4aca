// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_command.h"

#include <optional>

#include "export/picture_export.h"
#include "waveloom_version.h"

namespace waveloom {

// Runs the command line that turns picture files into PNGs: parse sorts the arguments into a
// Command, then run_export answers help or version, or makes the output folder and converts the
// files in turn. Trouble with the arguments or the folder travels as UsageError and ends the run
// before any conversion. After that a failing picture is reported on err and the loop goes on to
// the next.
const char export_help[] =
    "usage: waveloom-export [options] FILE.PCC...\n"
    "Writes each picture file as a PNG: FILE.png beside it, or in the -o folder.\n"
    "One pixel per dot, black on white, one band 8 dots high per picture line.\n"
    "  -o DIR, --output=DIR  write the PNGs into DIR (made when missing)\n"
    "  --aspect              the proportions on paper: the dots' own density\n"
    "                        across, 72 dots an inch down\n"
    "  --invert              white dots on black\n"
    "  --rotate              turn the picture 90 degrees clockwise\n"
    "  --help                this text\n"
    "  --version             the program's version\n"
    "The exit status is 0 when every file was converted, 1 when any failed\n"
    "(each one named on standard error), 2 for a bad option.\n";

namespace {

// More files than this and each one is announced as it is started.
constexpr std::size_t quiet_file_count = 3;

struct Command {
  ExportOptions options;
  std::optional<std::filesystem::path> folder;
  std::vector<std::string> files;
  bool help = false;
  bool version = false;
};

// Thrown by parse and for a folder that cannot be made; run_export turns both into status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options and files may be mixed in any order, and a later folder replaces an earlier one. An
// unknown option throws at once, even when --help stands beside it.
Command parse(const std::vector<std::string>& arguments) {
  Command command;
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (only_files || argument.empty() || argument[0] != '-') {
      command.files.push_back(argument);
    } else if (argument == "--") {
      // Lets a file whose name starts with a dash be given: after "--", "-a.pcc" is a file.
      only_files = true;
    } else if (argument == "--help" || argument == "-h") {
      command.help = true;
    } else if (argument == "--version") {
      command.version = true;
    } else if (argument == "--aspect") {
      command.options.aspect = true;
    } else if (argument == "--invert") {
      command.options.invert = true;
    } else if (argument == "--rotate") {
      command.options.rotate = true;
    } else if (argument == "-o") {
      // Steps i onto the folder name, so the loop does not take it for a file as well.
      if (++i == arguments.size() || arguments[i].empty())
        throw UsageError("-o needs a folder");
      command.folder = arguments[i];
    } else if (argument.starts_with("--output=") && argument.size() > 9) {
      command.folder = argument.substr(9);
    } else {
      throw UsageError("unknown option " + argument + " (see --help)");
    }
  }
  if (!command.help && !command.version && command.files.empty())
    throw UsageError("no picture file named (see --help)");
  return command;
}

// For "scans/a.pcc" the result is "scans/a.png", or "out/a.png" with the folder "out": only the
// last part of the path is kept there.
std::filesystem::path png_name(const std::filesystem::path& picture,
                               const std::optional<std::filesystem::path>& folder) {
  std::filesystem::path name = picture;
  name.replace_extension(".png");
  return folder ? *folder / name.filename() : name;
}

// Compares resolved paths, so "./a.png" and "a.png" match. The weak form also accepts a PNG that
// does not exist yet; a path that cannot be resolved counts as different.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code a_failed, b_failed;
  const auto a_path = std::filesystem::weakly_canonical(a, a_failed);
  const auto b_path = std::filesystem::weakly_canonical(b, b_failed);
  return !a_failed && !b_failed && a_path == b_path;
}

}  // namespace

int run_export(const std::vector<std::string>& arguments, FileSystem& files,
               ImageWriter& images, std::ostream& out, std::ostream& err) {
  Command command;
  try {
    command = parse(arguments);
    // Help is tested before version, so it wins when both are given; neither touches the file
    // system.
    if (command.help) {
      out << export_help;
      return 0;
    }
    if (command.version) {
      out << "waveloom-export " << program_version << '\n';
      return 0;
    }
    if (command.folder) {
      std::error_code failure;
      // A folder that is already there is no failure, and missing parents are made too.
      std::filesystem::create_directories(*command.folder, failure);
      if (failure)
        throw UsageError(command.folder->string() + ": " + failure.message());
    }
  } catch (const UsageError& usage) {
    err << "waveloom-export: " << usage.what() << '\n';
    return 2;
  }
  int status = 0;
  for (std::size_t i = 0; i < command.files.size(); ++i) {
    const std::string& name = command.files[i];
    // Three files run without these lines; with four the first reads "[1/4]". They go to err,
    // leaving out to the help and version texts.
    if (command.files.size() > quiet_file_count) {
      err << "waveloom-export: [" << i + 1 << "/" << command.files.size() << "] " << name
          << '\n';
    }
    try {
      const std::filesystem::path png = png_name(name, command.folder);
      // Tested before the export, since a picture already named "a.png" would otherwise be its own
      // target.
      if (same_file(png, name))
        throw ExportError("is named as its own PNG, nothing written");
      export_picture(files, images, name, command.options, png);
    } catch (const ExportError& failure) {
      err << "waveloom-export: " << name << ": " << failure.what() << '\n';
      status = 1;
    } catch (const std::runtime_error& failure) {  // the PNG could not be written
      err << "waveloom-export: " << failure.what() << '\n';
      status = 1;
    }
  }
  return status;
}

}  // namespace waveloom
