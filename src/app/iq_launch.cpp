// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/iq_launch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <streambuf>
#include <thread>

#include "app/channel_page.h"
#include "app/headless_launch.h"
#include "app/station_run.h"
#include "software_controllers/iq/channel_bank.h"
#include "software_controllers/iq/iq_stream.h"

namespace waveloom {
namespace {

// Room left at each edge of the band for a channel's filter.
constexpr double edge_khz = 3;

// Builds the label that serves as folder name, dump suffix, report prefix and page title of a
// channel. %g drops trailing zeros and keeps six significant digits: 8040.0 gives "8040kHz",
// 13882.5 gives "13882.5kHz".
std::string name_of(double khz) {
  char name[32];
  std::snprintf(name, sizeof name, "%gkHz", khz);
  return name;
}

// Whole lines to a stream that several threads write to, each line at once,
// the program's name in it followed by the channel's.
class LineBuffer : public std::streambuf {
 public:
  LineBuffer(std::ostream& out, std::mutex& lock, std::string channel)
      : out_(out), lock_(lock), channel_(std::move(channel)) {}
  // A last line without a newline is still written, so the buffer has to go before the stream and
  // mutex it refers to.
  ~LineBuffer() override {
    if (!line_.empty())
      put_line();
  }

 protected:
  // No put area is ever set, so each character written arrives here and a line collects in line_
  // until its newline.
  int_type overflow(int_type c) override {
    // An eof argument carries no character to store; not_eof reports success, since returning eof
    // would mean failure.
    if (c == traits_type::eof())
      return traits_type::not_eof(c);
    line_.push_back(static_cast<char>(c));
    if (c == '\n')
      put_line();
    return c;
  }

 private:
  void put_line() {
    static const std::string program = "waveloom-fax: ";
    // rfind from position 0 matches only at the start of the line. "waveloom-fax: ready" becomes
    // "waveloom-fax: 8040kHz: ready"; a line without the prefix goes out unchanged.
    if (line_.rfind(program, 0) == 0)
      line_.insert(program.size(), channel_ + ": ");
    // The line is complete by now, so the shared lock is held only for the write and not while a
    // program composes its text.
    const std::lock_guard hold(lock_);
    out_ << line_ << std::flush;
    line_.clear();
  }
  std::ostream& out_;
  std::mutex& lock_;
  std::string channel_;
  std::string line_;
};

// The bytes are returned as they stand, a final newline included. An empty file gives an empty
// string, not an error.
std::string read_token(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in.is_open())
    text << in.rdbuf();
  if (!in.is_open() || in.bad())
    throw OptionError("--serve-token: cannot read " + file.string());
  return text.str();
}

// The name is appended after the whole file name, extension included: chart.png becomes
// chart.png.8040kHz. A dump that was not asked for stays unset.
std::optional<std::filesystem::path> named(
    const std::optional<std::filesystem::path>& file, const std::string& name) {
  if (!file)
    return std::nullopt;
  return std::filesystem::path(file->string() + "." + name);
}

}  // namespace

std::vector<double> iq_channels(const HostOptions& options, double centre_khz,
                                double rate) {
  // The rate is in samples per second and the band is as wide as the rate, so half of it in kHz is
  // rate / 2000. A centre of 8000 kHz at 48000 gives 8000 - 24 + 3 = 7979 up to 8021 kHz.
  const double low = centre_khz - rate / 2000 + edge_khz;
  const double high = centre_khz + rate / 2000 - edge_khz;
  char band[64];
  std::snprintf(band, sizeof band, "%.1f to %.1f kHz", low, high);
  if (!options.channels_khz.empty()) {
    for (const double khz : options.channels_khz) {
      // Both limits count as inside. One channel outside refuses the whole list, while frequencies
      // from the schedule are merely left out below.
      if (khz < low || khz > high) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", khz);
        throw OptionError("--channels: " + std::string(text) +
                          " kHz lies outside the stream's band, " + band);
      }
    }
    return options.channels_khz;
  }
  if (!options.schedule)
    throw OptionError(
        "--iq: name the channels with --channels=KHZ[,KHZ...], or give a "
        "worldwide --schedule and --stations");
  // The set gives ascending order and one channel for a frequency that several stations share.
  std::set<double> found;
  for (const double khz : scheduled_frequencies(options)) {
    if (khz >= low && khz <= high)
      found.insert(khz);
  }
  if (found.empty())
    throw OptionError(std::string("--iq: none of the stations' frequencies lies in the "
                                  "stream's band, ") +
                      band);
  return {found.begin(), found.end()};
}

// The caller must have set options.iq. Everything that can be refused is settled before the first
// thread starts: stream, channels, folders, page. The objects the threads share are declared
// outside the block that joins them, so they outlive every program.
int run_iq_launch(const HostOptions& options, const SettingsPlace& settings,
                  std::ostream& reports) {
  if (options.video != Video::headless)
    throw OptionError(
        "--iq: the channels are received on the headless PC; add "
        "--video=headless");
  if (options.serve_token && !options.serve)
    throw OptionError("--serve-token needs --serve");
  if (options.subscribe)
    throw OptionError(
        "--iq: --subscribe is not offered with the channels of an IQ stream; "
        "the page shows the channels as its stations");
  const IqOptions iq = parse_iq_options(*options.iq);
  if (iq.source == "-" && !options.real_clock)
    throw OptionError("--iq=-: a live stream needs --clock=real");
  std::unique_ptr<IqStream> stream;
  // std::invalid_argument is a logic_error, which the launcher's handler for runtime_error would
  // not catch; hence the change to OptionError here and below.
  try {
    stream = open_iq_stream(iq);
  } catch (const std::invalid_argument& bad) {
    throw OptionError(bad.what());
  }
  // The rate has to be read before the stream is moved into the bank.
  const std::vector<double> channels =
      iq_channels(options, iq.centre_khz, stream->rate());
  std::optional<ChannelBank> bank;
  try {
    bank.emplace(std::move(stream), iq.centre_khz, channels);
  } catch (const std::invalid_argument& bad) {
    throw OptionError(std::string("--iq: ") + bad.what());
  }
  std::mutex lock;
  bank->when_lost([&](const std::string& why) {
    // The same mutex as the LineBuffers use, so this report cannot land in the middle of a
    // channel's output.
    const std::lock_guard hold(lock);
    reports << "waveloom-fax: " << why << '\n' << std::flush;
  });

  // Each program reads and saves the settings the run found.
  SettingsPlace shared = settings;
  // Each channel gets its own dir, so "current folder" would no longer mean the folder the file
  // was found in. As a named, absolute path it goes through the redirection in keep_settings_at.
  if (shared.from == SettingsPlace::From::current_folder) {
    shared.from = SettingsPlace::From::named;
    shared.file = std::filesystem::absolute(shared.file);
  }
  std::vector<HostOptions> each;
  for (const double khz : channels) {
    HostOptions one = options;
    const std::string name = name_of(khz);
    one.iq.reset();
    one.serve.reset();  // one page for all, below
    one.serve_token.reset();
    // COM1 belongs to the channel's software controller, so a device given for it is not passed
    // on.
    one.com[0] = "none";
    one.channel_khz = khz;
    one.dir = options.dir / name;
    if (options.archive)
      one.archive = *options.archive / name;
    one.events = named(options.events, name);
    one.screen = named(options.screen, name);
    one.png = named(options.png, name);
    one.serial_log = named(options.serial_log, name);
    std::error_code error;
    std::filesystem::create_directories(one.dir, error);
    // The second call is made only after the first succeeds, because a success would clear the
    // earlier error.
    if (one.archive && !error)
      std::filesystem::create_directories(*one.archive, error);
    if (error)
      throw OptionError("--iq: cannot make the channel's folder " + one.dir.string() +
                        ": " + error.message());
    each.push_back(std::move(one));
  }

  // One page for every channel, made before any runs and gone after all.
  std::unique_ptr<ChannelPage> page;
  if (options.serve) {
    GalleryServer::Options served;
    try {
      // An OptionError from read_token passes the handler below untouched, being a runtime_error.
      std::tie(served.address, served.port) = parse_serve_spec(*options.serve);
      if (options.serve_token)
        served.token = serve_token(read_token(*options.serve_token));
    } catch (const std::invalid_argument& bad) {
      throw OptionError(bad.what());
    }
    std::vector<ChannelPage::Channel> shown;
    // Entry c here, in channels, in each and in statuses is the same channel; the index handed to
    // IqChannel relies on that order.
    for (std::size_t c = 0; c < channels.size(); ++c)
      shown.push_back({name_of(channels[c]), channels[c], each[c].archive});
    // Taken now because served is moved into the page before the address is reported.
    const std::string at = served.address + ":" + std::to_string(served.port);
    try {
      page = std::make_unique<ChannelPage>(std::move(shown), std::move(served));
    } catch (const std::runtime_error& failure) {
      throw OptionError(std::string("--serve: ") + failure.what());
    }
    reports << "waveloom-fax: gallery on http://" << at << "/\n";
  }

  // Sized in advance, so each thread writes only its own element and needs no lock.
  std::vector<int> statuses(channels.size(), 0);
  {
    // The jthreads join at the end of this block, which makes the statuses final before they are
    // compared.
    std::vector<std::jthread> programs;
    for (std::size_t c = 0; c < channels.size(); ++c) {
      // c is captured by value, as the loop changes it while earlier threads are running.
      programs.emplace_back([&, c] {
        LineBuffer lines(reports, lock, name_of(channels[c]));
        std::ostream said(&lines);
        SettingsPlace place = shared;
        if (c > 0)
          place.notice.clear();  // said once
        // An exception leaving a thread's function would terminate the process. Caught here, it
        // costs this channel status 2 and the others run on.
        try {
          statuses[c] =
              run_headless_launch(each[c], place, said,
                                  IqChannel{bank->input(c), channels[c], page.get(), c});
        } catch (const std::runtime_error& error) {
          said << "waveloom-fax: " << error.what() << '\n';
          statuses[c] = 2;
        }
      });
    }
  }
  // iq_channels returns at least one channel or throws, so there is an element to point to.
  // Statuses 0, 2 and 1 give 2.
  return *std::max_element(statuses.begin(), statuses.end());
}

}  // namespace waveloom
