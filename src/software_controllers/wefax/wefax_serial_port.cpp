// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/wefax_serial_port.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "base/numbers.h"
#include "software_controllers/printer_line.h"
#include "software_controllers/wefax/recording_input.h"
#include "software_controllers/wefax/sky_input.h"

namespace waveloom {
namespace {

// Turns audio into bytes on a serial line, paced by the baud rate. advance() first hears the audio
// that is due; the demodulator's events gather rows, and every eight kept rows become one printer
// line. put_on_line() queues that line, or holds it while the controller takes commands, and
// advance() then delivers the bytes whose time has come. taken() follows the commands: it switches
// fax mode, resets the demodulator and moves picture data between the held queue and the line.
constexpr std::int64_t byte_time_at_one_baud_us = 10'000'000;
constexpr int rows_a_line = 8;
constexpr int aspect_cycle = 6;

// FSPEED 0 to 4; anything else is taken as the usual 120.
double lines_per_minute_of(float fspeed) {
  constexpr double rates[] = {90, 60, 120, 180, 240};
  // FSPEED is a float, so it is rounded before it picks a rate, and the index is checked before
  // the table is read: 3 gives 180, while 7 or -1 gives 120.
  const long long index = round_half_even(fspeed);
  return index >= 0 && index <= 4 ? rates[index] : 120;
}

// One row resampled to `length` greys, each the mean of the dots it covers.
std::vector<float> resampled(const std::vector<float>& row, int length) {
  std::vector<float> out(static_cast<std::size_t>(length));
  const std::size_t size = row.size();
  for (int x = 0; x < length; ++x) {
    const auto at = static_cast<std::size_t>(x);
    const auto count = static_cast<std::size_t>(length);
    const std::size_t from = size * at / count;
    // Whole-number bounds can meet when a row is stretched, so at least one dot is taken and the
    // division below is never by zero. Six dots into four: x = 1 covers dots 1 and 2. Three into
    // six: x = 0 and x = 1 both take dot 0.
    const std::size_t to = std::max(size * (at + 1) / count, from + 1);
    float sum = 0;
    for (std::size_t i = from; i < to; ++i)
      sum += row[i];
    out[static_cast<std::size_t>(x)] = sum / static_cast<float>(to - from);
  }
  return out;
}

}  // namespace

// Members are initialised in the order the header declares them, so input_ must stay ahead of
// demodulator_, which asks it for the sample rate.
WefaxSerialPort::WefaxSerialPort(std::unique_ptr<AudioInput> input,
                                 const WefaxOptions& options,
                                 std::function<std::int64_t()> now_us)
    : input_(std::move(input)),
      options_(options),
      now_us_(std::move(now_us)),
      demodulator_(input_->sample_rate(), options.afc) {
  if (options.lpm)
    demodulator_.set_lines_per_minute(*options.lpm);
}

void WefaxSerialPort::taken(ControllerCommands::Event event, const Bytes& answer) {
  switch (event) {
    case ControllerCommands::Event::fax:
      // With in_picture_ false, rows are passed over until the next picture starts, and lines held
      // from before are dropped.
      fax_ = true;
      in_picture_ = false;
      held_.clear();
      demodulator_.reset();
      break;
    case ControllerCommands::Event::lock:
      if (fax_)
        demodulator_.lock();
      break;
    case ControllerCommands::Event::rcve:
      fax_ = false;
      in_picture_ = false;
      demodulator_.reset();
      break;
    case ControllerCommands::Event::break_in:
      // Picture data not yet on the line waits; a line cut into is sent
      // again whole after "TRANS".
      for (auto chunk = line_.rbegin(); chunk != line_.rend(); ++chunk) {
        if (chunk->picture)
          held_.push_front({chunk->bytes, 0, true});
      }
      std::erase_if(line_, [](const Chunk& chunk) { return chunk.picture; });
      break;
    case ControllerCommands::Event::trans:
      if (fax_)
        input_->play_from(now_us_());
      break;
    case ControllerCommands::Event::none:
      break;
  }
  // fspeed_ starts at -1, so the first command normally sets the rate; later ones touch the
  // demodulator only when FSPEED has changed.
  if (fspeed_ != commands().settings().fspeed) {
    fspeed_ = commands().settings().fspeed;
    // A rate given as an option holds; else the phasing lines tell, and
    // FSPEED's rate is for a chart without them.
    if (options_.lpm)
      demodulator_.set_lines_per_minute(*options_.lpm);
    else
      demodulator_.find_lines_per_minute(lines_per_minute_of(fspeed_));
  }
  if (!answer.empty())
    put_on_line({answer});
  // The answer is queued above, so it goes out ahead of the held lines. The commands must be
  // transparent by now: otherwise put_on_line() would put each chunk back into held_ and this loop
  // would not end.
  if (event == ControllerCommands::Event::trans) {
    while (!held_.empty()) {
      put_on_line(std::move(held_.front()));
      held_.pop_front();
    }
  }
}

std::optional<std::int64_t> WefaxSerialPort::next_event_us() const {
  // A closed port takes nothing in: a recording playing on meanwhile is due
  // at once and for ever, and the headless clock would creep behind it.
  if (!is_open())
    return std::nullopt;
  // Audio that falls due before the next byte is not lost: advance() hears the input first
  // whenever it runs.
  if (!line_.empty())
    return next_byte_us_;
  return input_->next_due_us();
}

void WefaxSerialPort::advance() {
  const std::int64_t now = now_us_();
  hear(now);
  while (!line_.empty() && next_byte_us_ <= now) {
    Chunk& chunk = line_.front();
    deliver(chunk.bytes[chunk.sent++]);
    if (chunk.sent == chunk.bytes.size())
      line_.pop_front();
    // The step is added to the planned time and not to now, so a late call catches up with several
    // bytes. At 9600 baud a byte takes 10,000,000 / 9600 = 1041 us; at 0 the time stands still and
    // the whole queue goes at once.
    if (options_.baud > 0)
      next_byte_us_ += byte_time_at_one_baud_us / options_.baud;
  }
}

void WefaxSerialPort::hear(std::int64_t now) {
  for (;;) {
    const std::vector<float> samples = input_->take(now);
    if (!samples.empty()) {
      demodulator_.feed(samples.data(), samples.size());
      if (sample_watcher_)
        sample_watcher_(samples.data(), samples.size());
    } else if (input_->ended() && !finished_) {
      finished_ = true;
      demodulator_.finish();
    }
    for (FaxEvent& event : demodulator_.take_events())
      fax_event(event);
    // Tested only after the events are handled, since finish() can leave some on the very pass
    // that brought no samples.
    if (samples.empty())
      return;
  }
}

void WefaxSerialPort::fax_event(FaxEvent& event) {
  // Outside fax mode the audio is still demodulated, but its events are dropped.
  if (!fax_)
    return;
  switch (event.kind) {
    case FaxEvent::Kind::picture_start:
      if (grey_watcher_)
        grey_watcher_(true, {});
      in_picture_ = true;
      rows_received_ = 0;
      rows_.clear();
      carried_error_.clear();
      break;
    case FaxEvent::Kind::row: {
      if (!in_picture_)
        break;
      if (grey_watcher_)
        grey_watcher_(false, event.grey);
      // ASPECT rows of every six are kept, spread evenly.
      const long long kept = std::clamp<long long>(
          round_half_even(commands().settings().aspect), 1, aspect_cycle);
      const long long row = rows_received_++;
      // A row is kept when the running quotient goes up. With ASPECT 4, rows 0 to 5 give 0, 1, 2,
      // 2, 3, 4 after each row, so rows 1, 2, 4 and 5 stay and 0 and 3 go.
      if ((row + 1) * kept / aspect_cycle == row * kept / aspect_cycle)
        break;
      rows_.push_back(std::move(event.grey));
      if (static_cast<int>(rows_.size()) == rows_a_line)
        send_printer_line();
      break;
    }
    case FaxEvent::Kind::picture_end:
      if (!in_picture_)
        break;
      if (!rows_.empty())
        send_printer_line();
      in_picture_ = false;
      // Marked as picture data so that it waits behind the picture's lines; as a plain answer it
      // would overtake those held and reach the printer before them.
      put_on_line({options_.reset, 0, true});
      break;
  }
}

void WefaxSerialPort::send_printer_line() {
  const ControllerSettings& settings = commands().settings();
  const int length = line_length_of(settings);
  Picture picture{Raster(length, rows_a_line), 1};
  // One spare cell at each end: dot i uses cell i + 1, so errors spilling past either edge need no
  // test.
  carried_error_.resize(static_cast<std::size_t>(length) + 2, 0.0f);
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    std::vector<float> grey = resampled(rows_[y], length);
    if (!options_.dither) {
      for (int x = 0; x < length; ++x)
        picture.raster.set(x, static_cast<int>(y),
                           grey[static_cast<std::size_t>(x)] < 0.5f);
      continue;
    }
    // Floyd and Steinberg: the error of each dot goes on to its neighbours
    // to the right and below, the last row's into the next line.
    std::vector<float> below(static_cast<std::size_t>(length) + 2, 0.0f);
    for (int x = 0; x < length; ++x) {
      const auto i = static_cast<std::size_t>(x);
      const float value = grey[i] + carried_error_[i + 1];
      const bool inked = value < 0.5f;
      picture.raster.set(x, static_cast<int>(y), inked);
      // Grey 0.4 is inked and leaves an error of 0.4: 0.175 goes to the right, then 0.075, 0.125
      // and 0.025 to the three dots below.
      const float error = value - (inked ? 0.0f : 1.0f);
      if (x + 1 < length)
        grey[i + 1] += error * 7 / 16;
      below[i] += error * 3 / 16;
      below[i + 1] += error * 5 / 16;
      below[i + 2] += error * 1 / 16;
    }
    carried_error_ = std::move(below);
  }
  // Cleared even when nothing is sent: fax_event() tests for exactly eight rows, and with old ones
  // left over that test would not hold again.
  rows_.clear();
  if (length > 0)
    put_on_line({picture_line(picture, 0, settings, options_.newline), 0, true});
}

void WefaxSerialPort::put_on_line(Chunk chunk) {
  if (!commands().transparent() && chunk.picture) {
    held_.push_back(std::move(chunk));
    return;
  }
  // On an idle line the first byte comes one byte time after now, or after the slot following the
  // last byte if that is still ahead. A busy line keeps its clock and the chunk just follows.
  if (line_.empty()) {
    const std::int64_t now = now_us_();
    next_byte_us_ = std::max(next_byte_us_, now) +
                    (options_.baud > 0 ? byte_time_at_one_baud_us / options_.baud : 0);
  }
  line_.push_back(std::move(chunk));
}

std::unique_ptr<WefaxSerialPort> make_wefax_serial_port(
    const std::string& text, std::function<std::int64_t()> now_us,
    const LiveAudio& live) {
  const WefaxOptions options = parse_wefax_options(text);
  std::unique_ptr<AudioInput> input;
  switch (options.input) {
    case WefaxOptions::Input::recording:
      input = std::make_unique<RecordingInput>(options.file);
      break;
    case WefaxOptions::Input::standard_input:
      // An empty function would throw std::bad_function_call when called, not the
      // std::invalid_argument callers are told to expect.
      if (!live.standard_input)
        throw std::invalid_argument("wefax: stdin needs a host with standard input");
      input = live.standard_input(options.stream_rate);
      break;
    case WefaxOptions::Input::sound_card:
      if (!live.sound_card)
        throw std::invalid_argument("wefax: audio= needs a build with SDL");
      input = live.sound_card(options.device);
      break;
    case WefaxOptions::Input::sky: {
      std::ifstream in(options.sky, std::ios::binary);
      if (!in)
        throw std::invalid_argument("sky=" + options.sky + ": cannot read the file");
      std::ostringstream sky;
      sky << in.rdbuf();
      input = std::make_unique<SkyInput>(parse_sky(sky.str(), options.sky));
      break;
    }
  }
  return std::make_unique<WefaxSerialPort>(std::move(input), options, std::move(now_us));
}

}  // namespace waveloom
