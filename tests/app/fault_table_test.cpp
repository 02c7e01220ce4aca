// SPDX-License-Identifier: GPL-3.0-or-later
// Every device operation of a reception, a print, a display and a settings
// save fails in turn, with every code its device can raise: the failure is
// reported, a curable one is retried until it clears (or Esc gives up), an
// incurable one goes back to the main menu, and nothing written is lost,
// doubled or left half done. Each case prints one line: the operation, its
// call, the code, the failure place reported and how the run went on
// (waveloom_tests --gtest_filter='Devices/FaultTable*').
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "app/device_backends.h"
#include "app/headless_launch.h"
#include "base/error_trap.h"
#include "base/settings_text.h"
#include "platform/headless/headless_pc.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "support/fault_injection.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

constexpr std::size_t stored_line_length = 9 + 640;
const std::string main_menu_entry = "\"F2) RECEIVE WAVELOOM FAX PICTURES\"";

// What each kind of device can fail with, as the OS error table gives them
// and as a printer reports.
const std::map<std::string, std::vector<FailureCode>> codes_of_device = {
    {"files",
     {FailureCode::file_not_found, FailureCode::device_io_error, FailureCode::disk_full,
      FailureCode::bad_file_name, FailureCode::too_many_files,
      FailureCode::permission_denied, FailureCode::path_file_access_error,
      FailureCode::path_not_found}},
    {"serial",
     {FailureCode::device_timeout, FailureCode::device_fault,
      FailureCode::device_io_error, FailureCode::device_unavailable,
      FailureCode::communication_buffer_overflow}},
    {"printer",
     {FailureCode::device_timeout, FailureCode::device_fault, FailureCode::out_of_paper,
      FailureCode::device_io_error, FailureCode::device_unavailable,
      FailureCode::permission_denied}},
};

struct Scenario {
  const char* name;
  const char* keys;
  bool saved_picture = false;  // P.PCC is there before the run
};

// Each ends by leaving the program from the main menu (F10) once its work is
// surely done, or given up.
const Scenario scenarios[] = {
    // Printer, disk and screen, logging automatically, two pictures; F10
    // leaves the reception, then the program.
    {"reception", R"(F2 F6 "WX" Enter "Y" "N" wait 80 F10 F10)"},
    {"print", R"(F3 "P.PCC" Enter wait 5 Space F10)", true},
    {"display", R"(F5 "P.PCC" Enter wait 5 Space F10)", true},
    // ASPECT 1, saved.
    {"save", R"(F1 F3 "1" Enter F10 wait 5 F10)"},
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

Bytes contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Bytes saved_picture() {
  Bytes picture = settings_text(worked_settings());
  for (int line = 0; line < 6; ++line) {
    picture +=
        worked_settings().newline_codes + worked_settings().printer_graphics_codes[4];
    for (std::size_t x = 0; x < 640; ++x)
      picture += static_cast<char>((x * 7 + static_cast<std::size_t>(line)) % 26);
  }
  return picture;
}

struct Outcome {
  int status = 0;
  std::string events;
  std::map<std::string, Bytes> files;
  Bytes printed;
  std::map<std::string, int> calls;
  int failures_thrown = 0;
  std::string escaped;  // what got past the error trap and out of the program
};

Outcome run(const Scenario& scenario, std::optional<Fault> fault, bool escape) {
  const std::filesystem::path dir = fresh_directory(), printer_dir = fresh_directory();
  std::ofstream(dir / "FAXCFG.DAT", std::ios::binary) << settings_text(worked_settings());
  if (scenario.saved_picture)
    std::ofstream(dir / "P.PCC", std::ios::binary) << saved_picture();

  HeadlessSettings settings;
  settings.keys = scenario.keys;
  settings.limits.idle_exit_us = 5'000'000;
  settings.limits.max_time_us = 3'600'000'000;  // a hang ends here
  HeadlessPc pc(settings);
  HostOptions options;
  // The pause between pictures outlasts the retries: bytes of the next picture
  // that come with the end code are dropped with it.
  options.com[0] = "sim:lines=4,pictures=2,gap=10";
  options.lpt[0] = (printer_dir / "printer.out").string();
  const DeviceBackends backends =
      make_device_backends(options, &pc.clock(), pc.arrivals());
  SerialPortRouter serial(backends.serial_ports());
  PrinterPortRouter printer(backends.printer_ports());
  PosixFileSystem files(dir);

  FaultPlan plan(std::move(fault));
  FaultyFileSystem faulty_files(files, plan);
  FaultySerialPort faulty_serial(serial, plan);
  FaultyPrinterPort faulty_printer(printer, plan);
  FaultKeyboard keyboard(pc.keyboard(), plan, escape);

  Outcome outcome;
  try {
    outcome.status =
        run_on_headless_pc(pc, faulty_serial, faulty_printer, faulty_files, &keyboard);
  } catch (const Failure& failure) {
    outcome.escaped = "failure " + std::to_string(failure.number());
  } catch (const GiveUp&) {
    outcome.escaped = "give-up";
  }
  outcome.events = pc.events();
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    outcome.files[entry.path().filename().string()] = contents(entry.path());
  outcome.printed = contents(printer_dir / "printer.out");
  outcome.calls = plan.calls();
  outcome.failures_thrown = plan.failures_thrown();
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(printer_dir);
  return outcome;
}

// The failure events of a run, in order, and where the last one stands.
struct Reports {
  std::vector<std::string> failures;
  std::size_t last_at = 0;
};

Reports reports_of(const std::string& events) {
  Reports reports;
  std::istringstream log(events);
  std::size_t at = 0;
  for (std::string line; std::getline(log, line); at += line.size() + 1) {
    const auto found = line.find(" failure ");
    if (found == std::string::npos)
      continue;
    reports.failures.push_back(line.substr(found + 9));
    reports.last_at = at;
  }
  return reports;
}

// What a run given up may leave: whole lines of what the clean run wrote.
bool whole_lines_of(const Bytes& written, const Bytes& clean, std::size_t header) {
  return clean.starts_with(written) &&
         (written.size() <= header ||
          (written.size() - header) % stored_line_length == 0);
}

bool closing(const std::string& operation) {
  return operation == "files.close_all" || operation == "files.close" ||
         operation == "serial.close" || operation == "printer.close";
}

enum class Mode { retry, escape, incurable };

const char* name_of(Mode mode) {
  switch (mode) {
    case Mode::retry:
      return "retried";
    case Mode::escape:
      return "Esc";
    case Mode::incurable:
      return "given up";
  }
  return "";
}

std::string label_of(const Scenario& scenario, const std::string& operation, int call,
                     int count, FailureCode code, Mode mode) {
  std::ostringstream label;
  label << scenario.name << ": " << operation << " call " << call << " of " << count
        << ", code " << static_cast<int>(code) << ", " << name_of(mode);
  return label.str();
}

// One scenario and one kind of device a test, so that they run side by side.
class FaultTable : public testing::TestWithParam<std::tuple<Scenario, std::string>> {};

TEST_P(FaultTable, EveryOperationFailsWithEveryCodeOfItsDevice) {
  const auto& [scenario, device] = GetParam();
  const Outcome clean = run(scenario, std::nullopt, false);
  ASSERT_EQ(clean.status, 0);
  ASSERT_TRUE(reports_of(clean.events).failures.empty()) << clean.events;
  const std::size_t header = settings_text(worked_settings()).size();
  const Bytes old_settings = settings_text(worked_settings());

  int cases = 0;
  std::map<std::string, int> tried;
  for (const auto& [operation, count] : clean.calls) {
    if (!operation.starts_with(device + "."))
      continue;
    const std::vector<FailureCode>& codes = codes_of_device.at(device);
    const FailureCode first_curable = *std::find_if(codes.begin(), codes.end(), curable);
    std::vector<int> calls = {1};
    if (count > 1)
      calls.push_back(count / 2 + 1);
    for (const int call : calls) {
      for (const FailureCode code : codes) {
        const std::string number = std::to_string(static_cast<int>(code));
        std::vector<Mode> modes = {curable(code) ? Mode::retry : Mode::incurable};
        // Giving up with Esc is the same for every curable code: one will do.
        if (code == first_curable)
          modes.push_back(Mode::escape);
        for (const Mode mode : modes) {
          const int attempts = mode == Mode::retry ? 2 : 1;
          const Fault fault{operation, call, code, attempts};
          const std::string label =
              label_of(scenario, operation, call, count, code, mode);
          const Outcome got = run(scenario, fault, mode == Mode::escape);
          const Reports reports = reports_of(got.events);
          SCOPED_TRACE(label);
          ++cases;
          ++tried[operation + " " + number];

          EXPECT_EQ(got.escaped, "") << "got out of the program";
          EXPECT_EQ(got.status, 0) << "hangs or ends early";
          EXPECT_EQ(got.failures_thrown, attempts);
          std::size_t reported = 0;
          std::string place;
          for (const std::string& failure : reports.failures) {
            if (!failure.ends_with(" " + number))
              continue;
            ++reported;
            place = failure.substr(0, failure.find(' '));
          }
          EXPECT_EQ(reported, static_cast<std::size_t>(attempts));
          const bool to_main_menu =
              got.events.find(main_menu_entry, reports.last_at) != std::string::npos;
          if (mode == Mode::retry) {
            EXPECT_TRUE(got.files == clean.files)
                << "files differ from a run with no fault";
            EXPECT_TRUE(got.printed == clean.printed)
                << "printed " << got.printed.size() << " bytes, not "
                << clean.printed.size();
          } else {
            // A close given up leaves just that device; everything else goes on.
            if (!closing(operation)) {
              EXPECT_TRUE(to_main_menu) << "no main menu after the failure";
            }
            for (const auto& [name, bytes] : got.files) {
              if (!clean.files.contains(name)) {
                ADD_FAILURE() << name << " is new";
              } else if (name == "FAXCFG.DAT") {
                EXPECT_TRUE(bytes == old_settings || bytes == clean.files.at(name));
              } else {
                EXPECT_TRUE(whole_lines_of(bytes, clean.files.at(name), header)) << name;
              }
            }
            EXPECT_TRUE(whole_lines_of(got.printed, clean.printed, 0));
          }
          std::cout << label << ": failure " << place << ' ' << number << " reported "
                    << reported << "x, "
                    << (mode == Mode::retry ? "completed"
                        : to_main_menu      ? "main menu"
                                            : "the rest closed, run goes on")
                    << '\n';
        }
      }
    }
  }
  std::cout << scenario.name << ", " << device << ": " << cases << " cases, "
            << tried.size() << " operation and code pairs\n";
  RecordProperty("cases", cases);
}

INSTANTIATE_TEST_SUITE_P(Devices, FaultTable,
                         testing::Combine(testing::ValuesIn(scenarios),
                                          testing::Values("files", "serial", "printer")),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param);
                         });

}  // namespace
}  // namespace waveloom
