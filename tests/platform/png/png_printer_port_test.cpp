// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/png/png_printer_port.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "software_controllers/raster.h"
#include "support/headless_run.h"

namespace waveloom {
namespace {

namespace fs = std::filesystem;

// Drives a printer port that turns printer bytes into PNG pictures in a folder. A printout is one
// open, write and close through print(); the folder is then listed and each picture read back to
// check its size and inked dots. Trouble goes to the error stream handed to the port, so the tests
// look there.
std::set<fs::path> pictures_in(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path());
  return names;
}

void print(PrinterPort& port, const Bytes& printout) {
  port.open("LPT1:");
  port.write(printout);
  port.close();
}

// ESC K with a count of 1 (low byte first), then one dot byte: 0xC0 sets the top two bits, which
// ink rows 0 and 1. The length 5 is spelled out because the zero byte would end the literal.
const Bytes one_column = Bytes("\x1bK\x01\x00\xc0", 5);

TEST(PngPrinterPort, EachPrintoutWithABitImageBecomesOnePicture) {
  const TemporaryDirectory dir;
  std::ostringstream errors;
  PngPrinterPort port(dir / "printouts", errors);

  print(port, "\n\n" + one_column);
  print(port, "\n\n\f");  // paper fed, nothing printed
  print(port, one_column + "\n" + one_column);
  const std::set<fs::path> pictures = pictures_in(dir / "printouts");
  ASSERT_EQ(pictures.size(), 2u);  // unique names, even within one second
  std::set<std::pair<int, int>> sizes;
  for (const fs::path& picture : pictures) {
    EXPECT_EQ(picture.extension(), ".png");
    const Raster page = read_png_raster(picture.string());
    sizes.insert({page.width(), page.height()});
    EXPECT_TRUE(page.inked(0, 1));
    EXPECT_FALSE(page.inked(0, 2));
  }
  // The first from the top of its band, the second one line feed longer.
  EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{1, 8}, {1, 20}}));
  EXPECT_EQ(errors.str(), "");
}

TEST(PngPrinterPort, APictureThatCannotBeWrittenIsReportedNotThrown) {
  const TemporaryDirectory dir;
  std::ostringstream errors;
  PngPrinterPort port(dir / "printouts", errors);
  // Done after the port is made, so that the failure falls in writing the picture.
  fs::remove_all(dir / "printouts");
  print(port, one_column);
  EXPECT_NE(errors.str().find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace waveloom
