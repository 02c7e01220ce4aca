// SPDX-License-Identifier: GPL-3.0-or-later
// waveloom-sim: the controller simulator in real time on a pseudo-terminal,
// for trying the program (or another one) without a controller.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/failure.h"
#include "platform/posix/pseudo_terminal.h"
#include "software_controllers/simulator/simulated_serial_port.h"
#include "waveloom_version.h"

namespace {

// Runs a simulated serial controller in real time behind a pseudo-terminal, so another program can
// open it like a real port. The arguments are gathered first, then the controller is opened, the
// terminal created and its path printed. After that an endless loop carries bytes both ways, and
// only an exception ends it. Bad options exit with 2, failures while running with 1.
const char usage[] =
    "usage: waveloom-sim --pty [k=v,...]\n"
    "       waveloom-sim --help|--version\n"
    "  runs the controller simulator on a pseudo-terminal and prints the device\n"
    "  to give the program as --com1=PATH; options as after \"sim:\" in --com1\n";

// The longest wait for the program's bytes, so the picture keeps its pace.
constexpr std::int64_t longest_wait_ms = 50;

}  // namespace

int main(int argc, char** argv) {
  using namespace waveloom;
  bool pty = false;
  std::string options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--pty") {
      pty = true;
    } else if (argument == "--help") {
      std::cout << usage;
      return 0;
    } else if (argument == "--version") {
      std::cout << "waveloom-sim " << program_version << '\n';
      return 0;
    } else if (argument.starts_with("--")) {
      std::cerr << "waveloom-sim: unknown option " << argument << " (see --help)\n";
      return 2;
    } else {
      // Several plain arguments become one list: "a=1" and "b=2" give "a=1,b=2".
      options += (options.empty() ? "" : ",") + argument;
    }
  }
  if (!pty) {
    std::cerr << "waveloom-sim: give --pty (see --help)\n";
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  // The controller and the wait below share this clock, so event times can be subtracted from it
  // directly. It is steady, so a change of the system time cannot disturb the pace.
  auto now_us = [start] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
  };
  try {
    auto controller = make_simulated_serial_port(options, now_us);
    controller->open("COM1:1200,N,8,1,CS1,DS1,CD1");
    PseudoTerminal line;
    // endl flushes: a caller reading through a pipe needs the path before the endless loop starts.
    std::cout << line.slave_path() << std::endl;
    for (;;) {
      std::int64_t wait_ms = longest_wait_ms;
      if (const auto at = controller->next_event_us()) {
        // Rounds up to whole milliseconds: 1500 us left waits 2 ms, and 200 us waits 1 ms instead
        // of spinning at 0. An overdue event gives 0, a distant one the longest wait.
        wait_ms = std::clamp<std::int64_t>((*at - now_us() + 999) / 1000, 0, wait_ms);
      }
      const Bytes from_program = line.read(static_cast<int>(wait_ms));
      if (!from_program.empty())
        controller->write(from_program);
      const Bytes to_program = controller->read(controller->bytes_waiting());
      if (!to_program.empty())
        line.write(to_program);
    }
  } catch (const std::invalid_argument& error) {
    std::cerr << "waveloom-sim: " << error.what() << "\n";
    return 2;
  } catch (const Failure& failure) {
    std::cerr << "waveloom-sim: the controller failed with code " << failure.number()
              << (failure.code == FailureCode::device_timeout ? " (modem lines off)" : "")
              << "\n";
    return 1;
  } catch (const std::system_error& error) {
    std::cerr << "waveloom-sim: " << error.what() << "\n";
    return 1;
  }
}
