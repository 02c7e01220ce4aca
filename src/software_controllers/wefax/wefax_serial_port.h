// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "platform/audio_input.h"
#include "software_controllers/controller_port.h"
#include "software_controllers/wefax/fax_demodulator.h"
#include "software_controllers/wefax/wefax_options.h"

namespace waveloom {

// A fax controller in software on a serial port: it takes the commands the
// real device takes and answers as it does, and in fax mode after "TRANS"
// sends the pictures it demodulates from the audio as printer-graphics
// lines, 8 fax rows a line, and the reset code at the stop signal.
class WefaxSerialPort : public ControllerPort {
 public:
  WefaxSerialPort(std::unique_ptr<AudioInput> input, const WefaxOptions& options,
                  std::function<std::int64_t()> now_us);

  // TimedSource: the next byte on the line, or the next stretch of a
  // recording that is playing.
  std::optional<std::int64_t> next_event_us() const override;

  // What the controller hears: waiting, phasing, receiving or stopped, the
  // level, the tuning, the line rate and index, and whether the picture under
  // way (or the last) came without its start or phasing.
  const FaxStatus& status() const { return demodulator_.status(); }
  // The demodulator itself, with the grey rows of the picture under way.
  const FaxDemodulator& demodulator() const { return demodulator_; }
  // Where the audio comes from.
  AudioInput& input() { return *input_; }
  // Its live audio is gone: nothing more will be heard.
  bool input_lost() const { return input_->lost(); }

  // Told of every picture this controller starts sending and of each of its
  // rows in grey, at the sender's resolution, before any thinning or
  // threshold: for an archive that keeps the grey picture.
  using GreyWatcher =
      std::function<void(bool picture_start, const std::vector<float>& row)>;
  void watch_grey(GreyWatcher watcher) { grey_watcher_ = std::move(watcher); }
  // Told of every block of audio as it is heard, on the reception's thread:
  // for the band's spectrum, which must take it without waiting.
  using SampleWatcher = std::function<void(const float* samples, std::size_t count)>;
  void watch_samples(SampleWatcher watcher) { sample_watcher_ = std::move(watcher); }

 private:
  struct Chunk {
    Bytes bytes;
    std::size_t sent = 0;
    bool picture = false;
  };

  void advance() override;
  void taken(ControllerCommands::Event event, const Bytes& answer) override;
  void hear(std::int64_t now);
  void fax_event(FaxEvent& event);
  void send_printer_line();
  void put_on_line(Chunk chunk);

  std::unique_ptr<AudioInput> input_;
  WefaxOptions options_;
  std::function<std::int64_t()> now_us_;
  FaxDemodulator demodulator_;
  GreyWatcher grey_watcher_;
  SampleWatcher sample_watcher_;

  bool fax_ = false;
  bool finished_ = false;
  float fspeed_ = -1;  // the line rate the demodulator was given
  // The picture under way: rows received, rows kept for the next line.
  bool in_picture_ = false;
  long long rows_received_ = 0;
  std::vector<std::vector<float>> rows_;
  std::vector<float> carried_error_;  // error diffusion into the next line

  // Lines made while the controller takes commands wait here for "TRANS".
  std::deque<Chunk> held_;
  // The line: bytes follow each other at the baud rate.
  std::deque<Chunk> line_;
  std::int64_t next_byte_us_ = 0;
};

// The live audio a controller may be given, opened by the launcher: a
// capture device by its name (empty: the default), and samples on standard
// input at a rate. Either may be missing; each throws std::invalid_argument
// when it cannot open.
struct LiveAudio {
  std::function<std::unique_ptr<AudioInput>(const std::string&)> sound_card;
  std::function<std::unique_ptr<AudioInput>(double)> standard_input;
};

// A controller on the input the options name. A bad option or an input that
// cannot be used throws std::invalid_argument.
std::unique_ptr<WefaxSerialPort> make_wefax_serial_port(
    const std::string& options, std::function<std::int64_t()> now_us,
    const LiveAudio& live);

}  // namespace waveloom
