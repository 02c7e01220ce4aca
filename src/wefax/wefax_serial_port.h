#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "platform/headless/virtual_clock.h"
#include "platform/serial_port.h"
#include "simulator/controller_commands.h"
#include "wefax/audio_input.h"
#include "wefax/fax_demodulator.h"
#include "wefax/wefax_options.h"

namespace waveloom {

// A fax controller in software on a serial port: it takes the commands the
// real device takes and answers as it does, and in fax mode after "TRANS"
// sends the pictures it demodulates from the audio as printer-graphics
// lines, 8 fax rows a line, and the reset code at the stop signal.
class WefaxSerialPort : public SerialPort, public TimedSource {
 public:
  WefaxSerialPort(std::unique_ptr<AudioInput> input, const WefaxOptions& options,
                  std::function<std::int64_t()> now_us);

  void open(const Bytes& device_string) override;
  bool is_open() const override { return open_; }
  void write(const Bytes& bytes) override;
  std::int64_t bytes_waiting() override;
  Bytes read(std::int64_t count) override;
  void close() override;

  // TimedSource: the next byte on the line, or the next stretch of a
  // recording that is playing.
  std::optional<std::int64_t> next_event_us() const override;

  // For tests: what the controller was told, and what it hears.
  const ControllerCommands& commands() const { return commands_; }
  const FaxDemodulator& demodulator() const { return demodulator_; }

  static constexpr std::size_t queue_capacity = std::size_t{1} << 20;

 private:
  struct Chunk {
    Bytes bytes;
    std::size_t sent = 0;
    bool picture = false;
  };

  void advance();
  void hear(std::int64_t now);
  void fax_event(FaxEvent& event);
  void send_printer_line();
  void put_on_line(Chunk chunk);
  void deliver(char byte);

  std::unique_ptr<AudioInput> input_;
  WefaxOptions options_;
  std::function<std::int64_t()> now_us_;
  ControllerCommands commands_;
  FaxDemodulator demodulator_;

  bool fax_ = false;
  bool finished_ = false;
  float lines_per_minute_ = 0;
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

  bool open_ = false;
  Bytes queue_;
  bool overflowing_ = false;
  bool overflow_unreported_ = false;
};

// A controller on the input the options name; `sound_card` opens a capture
// device for audio=. A bad option or an input that cannot be used throws
// std::invalid_argument.
std::unique_ptr<WefaxSerialPort> make_wefax_serial_port(
    const std::string& options, std::function<std::int64_t()> now_us,
    const std::function<std::unique_ptr<AudioInput>(const std::string&)>& sound_card =
        {});

}  // namespace waveloom
