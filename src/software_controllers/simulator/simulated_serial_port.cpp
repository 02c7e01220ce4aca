// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/simulator/simulated_serial_port.h"

#include <algorithm>
#include <cmath>

#include "platform/dot_band.h"
#include "platform/failure.h"

namespace waveloom {
namespace {

// Ten bits a byte (start, 8 data, stop): microseconds a byte at 1 bit/s.
constexpr std::int64_t byte_time_at_one_baud_us = 10'000'000;
// At full speed the line runs ahead of the program by what a serial driver
// hands over in one read, not by the whole receive queue: a reader that cuts
// lines off the front of what it took pays for every byte still behind them.
constexpr std::size_t full_speed_ahead = 4096;

// The prompt that closes every answer: "\r\ncmd:".
constexpr std::size_t prompt_bytes = 6;

// splitmix64: a small generator whose run follows from the seed alone.
std::uint64_t next_noise(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Scan lines a second at each FSPEED.
constexpr double scan_rates[] = {1.5, 1, 2, 3, 4};
constexpr int aspect_cycle = 6;  // ASPECT scan lines of every 6 are printed

// Microseconds the controller scans to fill one printer line: ASPECT of
// every 6 scan lines give one dot row.
std::int64_t scan_time_of_line_us(const ControllerSettings& settings) {
  const auto speed = static_cast<std::size_t>(std::clamp(settings.fspeed, 0.0f, 4.0f));
  const double aspect = std::clamp(settings.aspect, 1.0f, 6.0f);
  return std::llround(band_rows * aspect_cycle / (aspect * scan_rates[speed]) * 1e6);
}

}  // namespace

SimulatedSerialPort::SimulatedSerialPort(const SimulatorOptions& options,
                                         std::function<std::int64_t()> now_us)
    : options_(options),
      now_us_(std::move(now_us)),
      source_(options_),
      noise_(options.seed) {}

void SimulatedSerialPort::check_modem_lines() {
  if (options_.off)
    throw Failure{FailureCode::device_timeout};
}

std::optional<std::int64_t> SimulatedSerialPort::next_event_us() const {
  if (!is_open())
    return std::nullopt;
  if (!pending_.empty())
    return arrival_of_next();
  if (transparent() && schedule_ == Schedule::waiting) {
    const std::int64_t begin = std::max(start_us_, line_free_us_);
    return options_.baud == 0 ? begin : begin + byte_time_at_one_baud_us / options_.baud;
  }
  return std::nullopt;
}

void SimulatedSerialPort::taken(ControllerCommands::Event event,
                                const Bytes& answer_text) {
  switch (event) {
    case ControllerCommands::Event::break_in:
      // Picture data not yet on the line is held back; the interrupted line is
      // sent again whole when "TRANS" resumes the picture.
      for (auto chunk = pending_.begin(); chunk != pending_.end();) {
        if (chunk->line >= 0) {
          next_line_ = chunk->line;
          // A line is scanned again from where it began.
          if (paced() && !chunk->ends_picture)
            scanned_us_ = chunk->scanned_us - scan_time_of_line_us(settings());
          chunk = pending_.erase(chunk);
        } else {
          ++chunk;
        }
      }
      break;
    case ControllerCommands::Event::fax:
      schedule_ = Schedule::armed;
      picture_number_ = 0;
      data_sent_.clear();
      break;
    case ControllerCommands::Event::rcve:
      schedule_ = Schedule::none;
      break;
    case ControllerCommands::Event::trans:
      if (schedule_ == Schedule::armed) {
        schedule_ = Schedule::waiting;
        start_us_ = now_us_();
        if (!locked())
          start_us_ += std::llround(options_.gap_seconds * 1e6);
      }
      break;
    case ControllerCommands::Event::lock:
    case ControllerCommands::Event::none:
      break;
  }
  if (!answer_text.empty())
    answer(answer_text, commands().status_bytes());
}

void SimulatedSerialPort::answer(const Bytes& text, std::size_t status_bytes) {
  if (pending_.empty())
    start_burst(std::max(now_us_(), line_free_us_));
  Chunk chunk{text};
  chunk.quiet_end = text.size() - std::min(text.size(), prompt_bytes);
  chunk.quiet_begin = chunk.quiet_end - std::min(chunk.quiet_end, status_bytes);
  pending_.push_back(chunk);
}

void SimulatedSerialPort::advance() {
  const std::int64_t now = now_us_();
  for (;;) {
    if (pending_.empty() && !queue_picture_data(now))
      return;
    Chunk& chunk = pending_.front();
    if (chunk.sent < chunk.bytes.size()) {
      const std::int64_t at = arrival_of_next();
      if (at > now)
        return;
      if (chunk.sent == 0 && waits_for_scan(chunk))
        start_burst(chunk.scanned_us);
      // At full speed the line goes only as fast as the program takes it.
      if (options_.baud == 0 && (!is_open() || queued() >= full_speed_ahead))
        return;
      // At full speed the rest of the chunk goes in one piece, as far as the
      // queue has room; a byte at a time, the queue's lock would cost more
      // than everything the program does with the byte.
      std::size_t count = 1;
      if (options_.baud == 0 && options_.lose == 0)
        count = std::min(chunk.bytes.size() - chunk.sent, full_speed_ahead - queued());
      const char* bytes = chunk.bytes.data() + chunk.sent;
      chunk.sent += count;
      const bool quiet = chunk.sent > chunk.quiet_begin && chunk.sent <= chunk.quiet_end;
      // In the fast mode the lines that show values take no time on the line,
      // so a picture comes when it came before they were answered.
      if (!(quiet && options_.fast))
        burst_count_ += static_cast<std::int64_t>(count);
      line_free_us_ = at;
      if (chunk.line >= 0 && keeping_data_sent_)
        data_sent_.append(bytes, count);
      if (count == 1 && !quiet)
        send(*bytes);
      else
        deliver(bytes, count);
    }
    if (chunk.sent == chunk.bytes.size()) {
      const bool picture_ends = chunk.ends_picture;
      pending_.pop_front();
      if (picture_ends) {
        const bool more = options_.pictures == 0 || picture_number_ < options_.pictures;
        schedule_ = more ? Schedule::waiting : Schedule::done;
        start_us_ = line_free_us_ + std::llround(options_.gap_seconds * 1e6);
      }
    }
  }
}

bool SimulatedSerialPort::queue_picture_data(std::int64_t now) {
  if (!transparent())
    return false;
  if (schedule_ == Schedule::waiting) {
    const std::int64_t begin = std::max(start_us_, line_free_us_);
    if (begin > now)
      return false;
    start_burst(begin);
    ++picture_number_;
    line_length_ = line_length_of(settings());
    lines_ = source_.lines_of(line_length_);
    next_line_ = 0;
    scanned_us_ = begin;
    schedule_ = Schedule::sending;
  }
  if (schedule_ != Schedule::sending)
    return false;
  if (next_line_ < lines_) {
    if (paced())
      scanned_us_ += scan_time_of_line_us(settings());
    pending_.push_back(
        {picture_line(source_.line_rows(picture_number_, line_length_, next_line_), 0,
                      settings(), options_.newline),
         0, next_line_, false, scanned_us_});
  } else {
    pending_.push_back({options_.reset, 0, next_line_, true});
  }
  ++next_line_;
  return true;
}

void SimulatedSerialPort::send(char byte) {
  if (is_open() && options_.lose > 0 &&
      next_noise(noise_) % static_cast<std::uint64_t>(options_.lose) == 0)
    return;
  deliver(byte);
}

bool SimulatedSerialPort::waits_for_scan(const Chunk& chunk) const {
  return chunk.scanned_us > burst_start_us_ + burst_count_ * byte_time_at_one_baud_us /
                                                  std::max(options_.baud, 1);
}

std::int64_t SimulatedSerialPort::arrival_of_next() const {
  if (options_.baud == 0)
    return burst_start_us_;
  const std::int64_t byte_time = byte_time_at_one_baud_us / options_.baud;
  // A line goes out once the controller has scanned it.
  if (!pending_.empty() && pending_.front().sent == 0 && waits_for_scan(pending_.front()))
    return pending_.front().scanned_us + byte_time;
  return burst_start_us_ + (burst_count_ + 1) * byte_time;
}

void SimulatedSerialPort::start_burst(std::int64_t at) {
  burst_start_us_ = at;
  burst_count_ = 0;
}

std::unique_ptr<SimulatedSerialPort> make_simulated_serial_port(
    const std::string& options, std::function<std::int64_t()> now_us) {
  return std::make_unique<SimulatedSerialPort>(parse_simulator_options(options),
                                               std::move(now_us));
}

}  // namespace waveloom
