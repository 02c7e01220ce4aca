// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/png/png_printer_port.h"

#include <time.h>

#include <chrono>
#include <ostream>
#include <stdexcept>

#include "platform/failure.h"
#include "platform/png/png_file.h"

namespace waveloom {
namespace {

std::string local_time_stamp() {
  const std::time_t now =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // Uses the re-entrant form, which fills this local struct instead of storage shared between
  // threads. The format gives 15 characters for a four-digit year, such as 20310405-060708, so it
  // fits the buffer with its terminator.
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

std::filesystem::path unused_name(const std::filesystem::path& folder,
                                  const std::string& stem) {
  std::filesystem::path name = folder / (stem + ".png");
  // Two printouts closed in the same second share a stem: the first gets stem.png, the next
  // stem-2.png, then stem-3.png.
  for (int number = 2; std::filesystem::exists(name); ++number)
    name = folder / (stem + "-" + std::to_string(number) + ".png");
  return name;
}

}  // namespace

void write_page_png(const EscpPrinter& page, const std::filesystem::path& file) {
  write_png(file, page.width(), page.height(), paper_and_ink,
            [&](int y, std::vector<std::uint8_t>& row) {
              for (int x = 0; x < page.width(); ++x)
                row[static_cast<std::size_t>(x)] = page.inked(x, y) ? 1 : 0;
            });
}

PngPrinterPort::PngPrinterPort(std::filesystem::path folder, std::ostream& errors)
    : folder_(std::move(folder)), errors_(errors) {
  std::filesystem::create_directories(folder_);
}

PngPrinterPort::~PngPrinterPort() {
  close();
}

void PngPrinterPort::open(const Bytes&) {
  // Opening a port that is already open keeps the page begun, so later bytes continue on it.
  if (!printout_)
    printout_ = std::make_unique<EscpPrinter>();
}

void PngPrinterPort::write(const Bytes& bytes) {
  if (!printout_)
    throw Failure{FailureCode::bad_file_name_or_number};
  printout_->take(bytes);
}

void PngPrinterPort::close() {
  // Taking the page out first leaves the port closed however the rest goes, and makes a second
  // close, such as the destructor's, do nothing.
  const std::unique_ptr<EscpPrinter> page = std::move(printout_);
  if (!page || page->width() == 0)
    return;
  // The destructor also ends up here, where an escaping exception would terminate the program.
  try {
    write_page_png(*page, unused_name(folder_, local_time_stamp()));
  } catch (const std::exception& failure) {
    errors_ << "waveloom-fax: printer: " << failure.what() << '\n';
  }
}

}  // namespace waveloom
