// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/escp_printer.h"
#include "platform/printer_port.h"

namespace waveloom {

// A graphics printer that prints on PNG files: each printout, from the
// opening of the port to its closing, becomes one picture in the folder,
// named by the date and time of its closing (with -2, -3... when that name
// is taken). A printout that inks nothing leaves no file. A picture that
// cannot be written is reported on the error stream: a real printer would
// have lost the page too.
class PngPrinterPort : public PrinterPort {
 public:
  // Creates the folder when it is missing; throws std::filesystem_error when
  // that fails.
  PngPrinterPort(std::filesystem::path folder, std::ostream& errors);
  ~PngPrinterPort() override;
  PngPrinterPort(const PngPrinterPort&) = delete;
  PngPrinterPort& operator=(const PngPrinterPort&) = delete;

  void open(const Bytes& device_string) override;
  bool is_open() const override { return printout_ != nullptr; }
  void write(const Bytes& bytes) override;
  void close() override;

 private:
  std::filesystem::path folder_;
  std::ostream& errors_;
  std::unique_ptr<EscpPrinter> printout_;
};

// Writes a printed page as a black-on-white PNG, one pixel a place of the
// page's grid.
void write_page_png(const EscpPrinter& page, const std::filesystem::path& file);

}  // namespace waveloom
