// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a saved picture file, printed and displayed on the headless
// PC: header and body go through the same reading as a user's file does.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "app/headless_launch.h"
#include "platform/headless/headless_pc.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "support/headless_run.h"

using namespace waveloom;

namespace {

class DiscardingPrinter : public PrinterPort {
 public:
  void open(const Bytes&) override { open_ = true; }
  bool is_open() const override { return open_; }
  void write(const Bytes&) override {}
  void close() override { open_ = false; }

 private:
  bool open_ = false;
};

// One activity of the main menu on the file; the run must end by itself.
void run_on_picture(const std::filesystem::path& dir, const std::string& menu_key) {
  HeadlessSettings settings;
  settings.keys = menu_key + R"( "F.PCC" Enter)";
  settings.limits.idle_exit_us = 1'000'000;
  settings.limits.max_time_us = 3'600'000'000;
  HeadlessPc pc(settings);
  SerialPortRouter serial({nullptr, nullptr});
  DiscardingPrinter lpt1;
  PrinterPortRouter printer({&lpt1, nullptr});
  PosixFileSystem files(dir);
  if (run_on_headless_pc(pc, serial, printer, files) == timeout_status)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = fresh_directory();
  for (const char* menu_key : {"F3", "F5"}) {
    std::ofstream(dir / "F.PCC", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    run_on_picture(dir, menu_key);
  }
  return 0;
}
