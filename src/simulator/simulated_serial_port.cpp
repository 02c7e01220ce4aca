/*
 * Plays a fax controller on a serial line, with time taken from a clock function. open(), write(),
 * bytes_waiting() and close() call advance() before their own work, and it plays out what has
 * fallen due by now. Written bytes pass through take() to command(), whose answers wait in
 * pending_; advance() moves them byte by byte at line speed through deliver() into queue_, where
 * read() finds them. Picture lines are made one at a time, in transparent mode and when pending_
 * has run empty, so answers already waiting go out first. FAX and then TRANS must be commanded
 * before pictures come.
 */
#include "simulator/simulated_serial_port.h"

#include <algorithm>
#include <cmath>

#include "platform/failure.h"
#include "shell/numbers.h"

namespace waveloom {
namespace {

// Ten bits a byte (start, 8 data, stop): microseconds a byte at 1 bit/s.
constexpr std::int64_t byte_time_at_one_baud_us = 10'000'000;

const Bytes prompt = "\r\ncmd:";
const Bytes refusal = "\r\n?bad\r\ncmd:";
const Bytes line_end = "\r\n";
constexpr char break_in_byte = 3;

// splitmix64: a small generator whose run follows from the seed alone.
std::uint64_t next_noise(std::uint64_t& state) {
  // The state steps by a fixed odd amount and the mixing works on a copy; unsigned arithmetic
  // wraps, so overflow is defined.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

// options_ must be declared ahead of source_ in the class, since members are built in order of
// declaration and source_ is built from options_.
SimulatedSerialPort::SimulatedSerialPort(const SimulatorOptions& options,
                                         std::function<std::int64_t()> now_us)
    : options_(options),
      now_us_(std::move(now_us)),
      source_(options_),
      switches_{{"FULLDUP", false}, {"ECHO", true},   {"WIDESHFT", false},
                {"PRCON", false},   {"PRFAX", false}, {"PROUT", false},
                {"VHF", false}},
      noise_(options.seed) {}

// FAXNEG and LEFTRITE are kept in settings_, which is handed to picture_line(), and the rest in
// the map; a name found in neither counts as off.
bool SimulatedSerialPort::switched_on(const std::string& name) const {
  if (name == "FAXNEG")
    return settings_.faxneg;
  if (name == "LEFTRITE")
    return settings_.leftrite;
  const auto found = switches_.find(name);
  return found != switches_.end() && found->second;
}

void SimulatedSerialPort::open(const Bytes& device_string) {
  if (open_)
    throw Failure{file_already_open};
  if (device_string.rfind("COM", 0) != 0)
    throw Failure{bad_file_name};
  if (options_.off)
    throw Failure{device_timeout};
  advance();  // what came while the port was closed went nowhere
  open_ = true;
}

void SimulatedSerialPort::write(const Bytes& bytes) {
  if (!open_)
    throw Failure{bad_file_name_or_number};
  // Catching up first lets picture bytes already due arrive before a break-in among the new bytes
  // holds back the rest.
  advance();
  for (const char byte : bytes)
    take(byte);
}

std::int64_t SimulatedSerialPort::bytes_waiting() {
  if (!open_)
    throw Failure{bad_file_name_or_number};
  advance();
  // An overflow is told once, by exception; the queued bytes stay, and a later call returns their
  // number.
  if (overflow_unreported_) {
    overflow_unreported_ = false;
    throw Failure{communication_buffer_overflow};
  }
  return static_cast<std::int64_t>(queue_.size());
}

Bytes SimulatedSerialPort::read(std::int64_t count) {
  // bytes_waiting() brings the line up to date and throws for read() as well, before bytes leave
  // the queue. Asking for 10 with 4 waiting gives 4, and a negative count gives none.
  const std::size_t taken =
      std::min(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
               static_cast<std::size_t>(bytes_waiting()));
  Bytes bytes = queue_.substr(0, taken);
  queue_.erase(0, taken);
  return bytes;
}

void SimulatedSerialPort::close() {
  if (!open_)
    return;
  // Bytes due by now are delivered while the port is still open, then dropped with the queue.
  // Pending answers, modes and the picture schedule are kept for the next open().
  advance();
  open_ = false;
  queue_.clear();
  overflowing_ = false;
  overflow_unreported_ = false;
}

std::optional<std::int64_t> SimulatedSerialPort::next_event_us() const {
  if (!open_)
    return std::nullopt;
  if (!pending_.empty())
    return arrival_of_next();
  // The next picture has no chunk yet, so the time of its first byte is reckoned here the way
  // queue_picture_data() and arrival_of_next() will place it.
  if (transparent_ && schedule_ == Schedule::waiting) {
    const std::int64_t begin = std::max(start_us_, line_free_us_);
    return options_.baud == 0 ? begin : begin + byte_time_at_one_baud_us / options_.baud;
  }
  return std::nullopt;
}

void SimulatedSerialPort::take(char byte) {
  if (byte == break_in_byte) {
    // The three must come in a row, as another byte sets the count back to 0. They are counted in
    // transparent mode too, where they are the way out.
    if (++breaks_ == 3) {
      breaks_ = 0;
      break_in();
    }
    return;
  }
  breaks_ = 0;
  if (transparent_ || byte == '\n')
    return;
  if (byte == '\r') {
    Bytes line;
    line.swap(command_line_);
    command(line);
  } else if (byte == '*' && command_line_.empty()) {
    answer(prompt);  // the autobaud character of the wake-up
  } else {
    command_line_ += byte;
    if (switches_["ECHO"])
      answer(Bytes(1, byte));
  }
}

void SimulatedSerialPort::break_in() {
  transparent_ = false;
  command_line_.clear();
  // Picture data not yet on the line is held back; the interrupted line is
  // sent again whole when "TRANS" resumes the picture.
  for (auto chunk = pending_.begin(); chunk != pending_.end();) {
    if (chunk->line >= 0) {
      next_line_ = chunk->line;
      chunk = pending_.erase(chunk);
    } else {
      ++chunk;
    }
  }
  answer(prompt);
}

void SimulatedSerialPort::command(const Bytes& line) {
  Bytes text = line;
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  // The name is the leading run of letters, so "FSPEED 2" and "FSPEED2" both give FSPEED and 2.
  // Abbreviations are not expanded.
  const std::size_t name_end =
      std::find_if(text.begin(), text.end(), [](char c) { return c < 'A' || c > 'Z'; }) -
      text.begin();
  const Bytes name = text.substr(0, name_end);
  const std::size_t first = text.find_first_not_of(' ', name_end);
  const std::size_t last = text.find_last_not_of(' ');
  const Bytes argument =
      first == Bytes::npos ? Bytes() : text.substr(first, last - first + 1);

  float* const number = name == "PRTYPE"     ? &settings_.prtype
                        : name == "FSPEED"   ? &settings_.fspeed
                        : name == "ASPECT"   ? &settings_.aspect
                        : name == "GRAPHICS" ? &settings_.graphics
                        : name == "JUSTIFY"  ? &settings_.justify
                                             : nullptr;
  // contains() is asked first because [] would add an unknown name to the map.
  bool* const switch_flag = name == "FAXNEG"           ? &settings_.faxneg
                            : name == "LEFTRITE"       ? &settings_.leftrite
                            : switches_.contains(name) ? &switches_[name]
                                                       : nullptr;
  if (name.empty() && argument.empty()) {
    answer(prompt);
  } else if (number) {
    *number = number_from_text(argument);
    answer(prompt);
  } else if (switch_flag && (argument == "ON" || argument == "OFF")) {
    *switch_flag = argument == "ON";
    answer(prompt);
  } else if (name == "FAX" && argument.empty()) {
    fax_ = true;
    lock_ = false;
    // FAX arms the schedule and TRANS sets it going. As FAX clears lock_, LOCK must come between
    // the two to skip the gap.
    schedule_ = Schedule::armed;
    picture_.reset();
    picture_number_ = 0;
    data_sent_.clear();
    answer(prompt);
  } else if (name == "LOCK" && argument.empty()) {
    lock_ = true;
    answer(prompt);
  } else if (name == "RCVE" && argument.empty()) {
    schedule_ = Schedule::none;
    picture_.reset();
    answer(prompt);
  } else if (name == "TRANS" && argument.empty()) {
    transparent_ = true;
    answer(line_end);
    // A picture interrupted by a break-in is still in the sending state, so TRANS goes on with it
    // without a new start. From armed, a gap of 2.5 puts the start 2,500,000 microseconds ahead.
    if (schedule_ == Schedule::armed) {
      schedule_ = Schedule::waiting;
      start_us_ = now_us_();
      if (!lock_)
        start_us_ += std::llround(options_.gap_seconds * 1e6);
    }
  } else {
    answer(refusal);
  }
}

void SimulatedSerialPort::answer(const Bytes& text) {
  // An idle line starts a new burst, no earlier than its last byte; otherwise the text follows on
  // in the running burst.
  if (pending_.empty())
    start_burst(std::max(now_us_(), line_free_us_));
  pending_.push_back({text});
}

void SimulatedSerialPort::advance() {
  const std::int64_t now = now_us_();
  for (;;) {
    if (pending_.empty() && !queue_picture_data(now))
      return;
    Chunk& chunk = pending_.front();
    // An empty chunk, such as a reset of no bytes, skips this and is removed below.
    if (chunk.sent < chunk.bytes.size()) {
      const std::int64_t at = arrival_of_next();
      if (at > now)
        return;
      // At full speed the line goes only as fast as the program takes it.
      if (options_.baud == 0 && (!open_ || queue_.size() >= queue_capacity))
        return;
      const char byte = chunk.bytes[chunk.sent++];
      ++burst_count_;
      line_free_us_ = at;
      if (chunk.line >= 0)
        data_sent_ += byte;
      deliver(byte);
    }
    if (chunk.sent == chunk.bytes.size()) {
      // Copied because pop_front() destroys the chunk that the reference names.
      const bool picture_ends = chunk.ends_picture;
      pending_.pop_front();
      if (picture_ends) {
        picture_.reset();
        // With pictures at 0 there is no last one. The gap below runs from the last byte sent, not
        // from now, so a late call does not shift the schedule.
        const bool more = options_.pictures == 0 || picture_number_ < options_.pictures;
        schedule_ = more ? Schedule::waiting : Schedule::done;
        start_us_ = line_free_us_ + std::llround(options_.gap_seconds * 1e6);
      }
    }
  }
}

bool SimulatedSerialPort::queue_picture_data(std::int64_t now) {
  if (!transparent_)
    return false;
  if (schedule_ == Schedule::waiting) {
    // The start may lie before now; timing the burst from it keeps the stream independent of how
    // often the port is polled.
    const std::int64_t begin = std::max(start_us_, line_free_us_);
    if (begin > now)
      return false;
    start_burst(begin);
    // The line length is fixed here for the whole picture, while settings_ is handed to
    // picture_line() anew for each line.
    picture_ = source_.picture(++picture_number_, line_length_of(settings_));
    next_line_ = 0;
    schedule_ = Schedule::sending;
  }
  if (schedule_ != Schedule::sending)
    return false;
  if (next_line_ < picture_->lines) {
    pending_.push_back({picture_line(*picture_, next_line_, settings_, options_.newline),
                        0, next_line_});
  } else {
    pending_.push_back({options_.reset, 0, next_line_, true});
  }
  ++next_line_;
  return true;
}

void SimulatedSerialPort::deliver(char byte) {
  if (!open_)
    return;
  // A number is drawn just for bytes that reach an open port. On average one byte in `lose` goes
  // missing; with lose at 1, each one does.
  if (options_.lose > 0 && next_noise(noise_) % options_.lose == 0)
    return;
  if (queue_.size() >= queue_capacity) {
    // A run of lost bytes makes one report; the next byte that fits ends the run.
    if (!overflowing_)
      overflow_unreported_ = true;
    overflowing_ = true;
    return;
  }
  overflowing_ = false;
  queue_ += byte;
}

std::int64_t SimulatedSerialPort::arrival_of_next() const {
  if (options_.baud == 0)
    return burst_start_us_;
  // Reckoned from the start of the burst so that rounding does not add up: at 1200 baud the first
  // three bytes arrive 8333, 16666 and 25000 microseconds after it, where adding 8333 each time
  // would give 24999.
  return burst_start_us_ + (burst_count_ + 1) * byte_time_at_one_baud_us / options_.baud;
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
