// A whole day of unattended reception on the headless PC: the simulated
// controller sends picture after picture at the line rate, each logged to its
// own file, printed and drawn. Reports the peak resident memory at the given
// virtual hours and checks that every finished picture file is complete.
//
//   waveloom_long_run [HOURS] [LINES_PER_PICTURE]     (defaults 24 and 200)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/headless_launch.h"
#include "base/settings_text.h"
#include "platform/headless/headless_pc.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_printer_port.h"
#include "software_controllers/simulator/simulated_serial_port.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

constexpr std::int64_t hour_us = 3'600'000'000;

// Peak resident memory of this process so far, in KiB.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return -1;
}

// The scripted keyboard, noting the peak memory as each marked hour passes.
// It also keeps the simulator's record of what it sent short: that is test
// equipment, not the program being measured.
class SamplingKeyboard : public Keyboard {
 public:
  SamplingKeyboard(Keyboard& keys, const VirtualClock& clock,
                   SimulatedSerialPort& controller, std::vector<int> hours)
      : keys_(keys), clock_(clock), controller_(controller), hours_(std::move(hours)) {}
  Bytes poll() override {
    if (controller_.data_sent().size() > 64 * 1024)
      controller_.forget_data_sent();
    while (next_ < hours_.size() && clock_.now_us() >= hours_[next_] * hour_us) {
      samples[hours_[next_++]] = peak_resident_kib();
    }
    return keys_.poll();
  }
  std::map<int, long> samples;

 private:
  Keyboard& keys_;
  const VirtualClock& clock_;
  SimulatedSerialPort& controller_;
  std::vector<int> hours_;
  std::size_t next_ = 0;
};

int long_run(int hours, int lines) {
  const std::filesystem::path dir = fresh_directory();
  const Bytes header = settings_text(worked_settings());
  std::ofstream(dir / "FAXCFG.DAT", std::ios::binary) << header;

  HeadlessSettings settings;
  // Printer, disk and screen; log automatically; no waiting for a picture.
  settings.keys = R"(F2 F6 "LOG" Enter "Y" "N")";
  settings.limits.max_time_us = hours * hour_us;
  settings.limits.idle_exit_us = hours * hour_us + 1;
  HeadlessPc pc(settings);
  auto controller =
      make_simulated_serial_port("pictures=0,gap=5,lines=" + std::to_string(lines),
                                 [&pc] { return pc.clock().now_us(); });
  pc.clock().add_source(*controller);
  SerialPortRouter serial({controller.get(), nullptr});
  PosixPrinterPort lpt1("/dev/null");
  PrinterPortRouter printer({&lpt1, nullptr});
  PosixFileSystem files(dir);
  std::vector<int> marks;
  for (int mark : {1, 6, 24}) {
    if (mark < hours)
      marks.push_back(mark);
  }
  SamplingKeyboard keyboard(pc.keyboard(), pc.clock(), *controller, marks);
  const int status = run_on_headless_pc(pc, serial, printer, files, &keyboard);
  keyboard.samples[hours] = peak_resident_kib();
  std::printf("event log: %zu bytes\n", pc.events().size());

  // Every picture but the one under way when time ran out has all its lines.
  const std::size_t stored_line_length = 9 + 640;
  const auto expected = header.size() + lines * stored_line_length;
  int complete = 0, incomplete = 0;
  std::uintmax_t last_size = 0;
  for (int n = 0;; ++n) {
    const auto file =
        dir / ("LOG" + (n == 0 ? std::string() : std::to_string(n)) + ".PCC");
    if (!std::filesystem::exists(file))
      break;
    if (last_size != 0) {
      if (last_size == expected)
        ++complete;
      else
        ++incomplete;
    }
    last_size = std::filesystem::file_size(file);
  }
  std::filesystem::remove_all(dir);

  std::printf("virtual hours %d, exit status %d, %d pictures complete, %d short\n", hours,
              status, complete, incomplete);
  for (const auto& [hour, kib] : keyboard.samples)
    std::printf("peak resident memory at hour %2d: %ld KiB\n", hour, kib);
  const long growth =
      keyboard.samples.rbegin()->second - keyboard.samples.begin()->second;
  std::printf("growth from hour %d to hour %d: %ld KiB\n",
              keyboard.samples.begin()->first, hours, growth);
  const bool flat = growth < 1024;
  return status == timeout_status && incomplete == 0 && complete > 0 && flat ? 0 : 1;
}

}  // namespace
}  // namespace waveloom

int main(int argc, char** argv) {
  const int hours = argc > 1 ? std::atoi(argv[1]) : 24;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 200;
  return waveloom::long_run(hours, lines);
}
