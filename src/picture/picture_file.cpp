// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/picture_file.h"

#include "base/settings_text.h"
#include "platform/failure.h"

namespace waveloom {
namespace {

// A header is a few hundred bytes; past this the file is no picture file.
constexpr std::size_t longest_header = 64 * 1024;
constexpr std::size_t first_header_read = 1024;

}  // namespace

Bytes picture_header(const SettingsRecord& settings) {
  return settings_text(settings);
}

// Reads on until the header is read whole and something follows it (or the
// file ends), so that the bytes after its last line end are the body's own.
SettingsRecord PictureReader::read_header(const SettingsRecord& start) {
  for (;;) {
    const bool at_end = files_.at_end(file_);
    const SettingsReading reading = read_settings_text(buffer_, start);
    if (reading.complete && (reading.consumed < buffer_.size() || at_end)) {
      buffer_.erase(0, reading.consumed);
      return reading.record;
    }
    if (at_end || buffer_.size() >= longest_header)
      throw Failure{FailureCode::input_past_end};
    buffer_ +=
        files_.read(file_, static_cast<std::int64_t>(buffer_.size() + first_header_read));
  }
}

PictureReader::Step PictureReader::step(const LineFormat& format, Bytes& line,
                                        std::int64_t chunk) {
  if (!lines_) {
    lines_.emplace(format);
    lines_->append(buffer_);
    buffer_.clear();
  }
  switch (lines_->next(line)) {
    case FramingEvent::line:
      return Step::line;
    case FramingEvent::end_of_picture:
      return Step::end_of_picture_code;
    case FramingEvent::need_more:
      break;
  }
  if (!files_.at_end(file_)) {
    lines_->append(files_.read(file_, chunk));
    return Step::more_read;
  }
  // The end of the file settles a last line that waited for what follows it.
  return lines_->next_after_silence(line) == FramingEvent::line ? Step::line
                                                                : Step::end_of_file;
}

}  // namespace waveloom
