// SPDX-License-Identifier: GPL-3.0-or-later
// A whole day of unattended reception on the headless PC: the simulated
// controller sends picture after picture at the line rate, each logged to its
// own file, printed and drawn. Reports the peak resident memory at the given
// virtual hours and checks that every finished picture file is complete.
// Then runs the program itself, waveloom-fax, with the simulator sending as
// fast as it reads, for one virtual hour and for PROGRAM_HOURS, and compares
// their peaks. Exits 1 when a peak grew by 1 MiB or more from the first hour.
//
//   waveloom_long_run [HOURS] [LINES_PER_PICTURE] [PROGRAM_HOURS]   (24, 200, 3)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/device_backends.h"
#include "app/headless_launch.h"
#include "base/settings_text.h"
#include "platform/headless/headless_pc.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

extern char** environ;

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
class SamplingKeyboard : public Keyboard {
 public:
  SamplingKeyboard(Keyboard& keys, const VirtualClock& clock, std::vector<int> hours)
      : keys_(keys), clock_(clock), hours_(std::move(hours)) {}
  Bytes poll() override {
    while (next_ < hours_.size() && clock_.now_us() >= hours_[next_] * hour_us) {
      samples[hours_[next_++]] = peak_resident_kib();
    }
    return keys_.poll();
  }
  std::map<int, long> samples;

 private:
  Keyboard& keys_;
  const VirtualClock& clock_;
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
  // The devices as the program makes them from its options.
  HostOptions options;
  options.com[0] = "sim:pictures=0,gap=5,fast,lines=" + std::to_string(lines);
  options.lpt[0] = "/dev/null";
  const DeviceBackends backends =
      make_device_backends(options, &pc.clock(), pc.arrivals());
  SerialPortRouter serial(backends.serial_ports());
  PrinterPortRouter printer(backends.printer_ports());
  PosixFileSystem files(dir);
  std::vector<int> marks;
  for (int mark : {1, 6, 24}) {
    if (mark < hours)
      marks.push_back(mark);
  }
  SamplingKeyboard keyboard(pc.keyboard(), pc.clock(), marks);
  const int status = run_on_headless_pc(pc, serial, printer, files, &keyboard);
  keyboard.samples[hours] = peak_resident_kib();
  std::printf("event log: %zu bytes\n", pc.events().size());

  // Every picture but the one under way when time ran out has all its lines.
  const std::size_t stored_line_length = 9 + 640;
  const auto expected =
      header.size() + static_cast<std::size_t>(lines) * stored_line_length;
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

// The peak resident memory (KiB) of waveloom-fax run on the headless PC for
// this many virtual hours: the simulator sends picture after picture as fast
// as the program reads, and each is logged to disk. -1 when it did not run
// until its time was up.
long program_peak_kib(int hours) {
  const std::filesystem::path dir = fresh_directory(), keys = fresh_directory() / "keys";
  std::ofstream(dir / "FAXCFG.DAT", std::ios::binary) << settings_text(worked_settings());
  std::ofstream(keys) << R"(F2 F1 "LOG" Enter "Y" "N")";
  const int seconds = hours * 3600;
  std::vector<std::string> arguments = {
      WAVELOOM_FAX_BINARY,
      "--video=headless",
      "--dir=" + dir.string(),
      "--keys=" + keys.string(),
      "--com1=sim:pictures=0,baud=0",
      "--max-time=" + std::to_string(seconds),
      "--idle-exit=" + std::to_string(seconds + 1),
  };
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  long peak = -1;
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == timeout_status)
      peak = usage.ru_maxrss;
  }
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(keys.parent_path());
  return peak;
}

int program_run(int hours) {
  const long first = program_peak_kib(1), last = program_peak_kib(hours);
  std::printf("waveloom-fax --com1=sim:pictures=0,baud=0, logging to disk:\n");
  std::printf("peak resident memory after  1 virtual hour:  %ld KiB\n", first);
  std::printf("peak resident memory after %2d virtual hours: %ld KiB\n", hours, last);
  std::printf("growth: %ld KiB\n", last - first);
  return first > 0 && last > 0 && last - first < 1024 ? 0 : 1;
}

}  // namespace
}  // namespace waveloom

int main(int argc, char** argv) {
  const int hours = argc > 1 ? std::atoi(argv[1]) : 24;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 200;
  const int program_hours = argc > 3 ? std::atoi(argv[3]) : 3;
  const int in_process = waveloom::long_run(hours, lines);
  const int program = waveloom::program_run(program_hours);
  return in_process != 0 || program != 0 ? 1 : 0;
}
