// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace waveloom {

enum class Video { sdl, headless };

// How the launcher maps the PC's devices to this machine.
struct HostOptions {
  bool help = false;
  bool version = false;
  Video video = Video::sdl;
  std::filesystem::path dir = ".";
  std::optional<std::filesystem::path> settings;   // FAXCFG.DAT named, not looked for
  std::array<std::string, 2> com{"none", "none"};  // COM1, COM2
  std::array<std::string, 2> lpt{"none", "none"};  // LPT1, LPT2
  std::int64_t count_us = 1000;

  // Headless only.
  std::optional<std::filesystem::path> keys, events, screen, png, serial_log;
  double idle_exit_seconds = 30;
  std::optional<double> max_time_seconds;
  bool real_clock = false;

  // The receiving station.
  std::optional<std::filesystem::path> archive, schedule, serve_token;
  std::optional<std::string> serve, rig;
  std::string receive_key = "F3";  // the receive menu's key for a scheduled reception
  std::optional<std::int64_t> utc_start_us;  // headless: UTC at virtual time 0
  // The worldwide schedule: stations by priority, the dial against the
  // published frequency, the day's plan printed instead of a run.
  std::vector<std::string> stations;
  std::optional<double> dial_offset_khz;
  bool plan = false;
  std::optional<std::int64_t> plan_day_us;
  std::optional<int> keep_days;  // charts older than this are deleted
  // When live audio ends: a station exits with a failure for its service to
  // start it again, unless it is to wait.
  bool wait_at_input_end = false;
  // Many stations, one page: this station's charts and status sent to a
  // broker, the others' shown in its gallery, under its name (default: the
  // machine's).
  std::optional<std::string> publish, subscribe, station_name;

  // An SDR's IQ stream cut into channels, each a program of its own.
  std::optional<std::string> iq;     // as --iq= has it
  std::vector<double> channels_khz;  // none: the --stations' inside the band
  // Set by the IQ launch for the program of one channel: its schedule keeps
  // only the broadcasts on this assigned frequency.
  std::optional<double> channel_khz;

  bool station() const { return archive || schedule || serve || rig || publish; }
};

// A bad option; what() is the one line to show.
struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

HostOptions parse_host_options(const std::vector<std::string>& arguments);

extern const char host_options_help[];

}  // namespace waveloom
