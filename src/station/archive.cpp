// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "platform/dot_band.h"
#include "station/archive_salvage.h"
#include "station/json_text.h"
#include "station/thumbnail.h"

namespace waveloom {
namespace {

// Keeps received pictures in the archive folder as PNG files with a JSON record, so that a failed
// write can be tried again and a crash leaves something to finish from. Lines and grey rows are
// only added to bytes pending in memory; retry() then moves each picture as far as the disk
// allows, from a first record through its data to its final names. A picture stays in pictures_
// until its final record is named, and while growing_ is set the last one there is still taking
// lines. Grey rows come from a source of their own and can arrive before the first line, so they
// wait for a picture to claim them.
std::string label_for_name(const std::string& label) {
  std::string kept;
  for (char c : label)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        c == '-' || c == '_' || c == '.')
      kept += c;
  return kept;
}

// Bit 0 is Monday and bit 6 Sunday: 0x05 gives "Mon,Wed", all seven bits give "daily" and no bits
// an empty text.
std::string days_text(unsigned days) {
  static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  if (days == 0x7f)
    return "daily";
  std::string text;
  for (int day = 0; day < 7; ++day)
    if (days & (1u << day))
      text += (text.empty() ? "" : ",") + std::string(names[day]);
  return text;
}

std::string optional_number(const std::optional<int>& value) {
  return value ? std::to_string(*value) : "null";
}

std::string entry_record(const ScheduleEntry& entry) {
  char start[16];
  std::snprintf(start, sizeof start, "%02d:%02d", entry.start_minute / 60,
                entry.start_minute % 60);
  return "{\"line\": " + std::to_string(entry.line_number) +
         ", \"text\": " + json_string(entry.text) +
         ", \"label\": " + json_string(entry.label) +
         ", \"days\": " + json_string(days_text(entry.days)) +
         ", \"start\": " + json_string(start) +
         ", \"minutes\": " + std::to_string(entry.minutes) +
         ", \"frequency_khz\": " + json_number(entry.frequency_khz) +
         ", \"ioc\": " + optional_number(entry.ioc) +
         ", \"lpm\": " + optional_number(entry.lpm) + "}";
}

// To the nearest multiple of step: 12.34 with 0.1 is 123.4 steps, rounded to 123, so about 12.3.
double rounded(double value, double step) {
  return std::round(value / step) * step;
}

std::string signal_record(const ChartQuality& quality) {
  const auto snr = quality.snr_db();
  return ",\n  \"snr_db\": " +
         (snr ? json_number(rounded(*snr, 0.1)) : std::string("null")) +
         ",\n  \"quality\": " + json_number(rounded(quality.quality(), 0.001));
}

// What the worldwide schedule says of the chart; nulls for a line's entry.
std::string chart_record(const std::optional<ScheduleEntry>& entry) {
  // A chart can only come from an entry, so once chart is known to be there, entry can be read for
  // the dial frequency below.
  const std::optional<ScheduledChart> chart = entry ? entry->chart : std::nullopt;
  const auto text = [&](const std::string ScheduledChart::*field) {
    return chart ? json_string((*chart).*field) : std::string("null");
  };
  return ",\n  \"station\": " + text(&ScheduledChart::station) +
         ",\n  \"contents\": " + text(&ScheduledChart::contents) +
         ",\n  \"valid\": " + text(&ScheduledChart::valid) +
         ",\n  \"area\": " + text(&ScheduledChart::area) +
         ",\n  \"area_description\": " + text(&ScheduledChart::area_description) +
         ",\n  \"published_khz\": " +
         (chart ? json_number(chart->chosen_khz) : std::string("null")) +
         ",\n  \"dial_khz\": " +
         (chart ? json_number(entry->frequency_khz) : std::string("null"));
}

std::string settings_record(const SettingsRecord& settings) {
  // The parameters are read by position, so their order must stay PRTYPE, FSPEED, ASPECT, GRAPHICS
  // or the record would name them wrongly.
  const auto& p = settings.controller_parameters;
  std::string graphics_codes = "[";
  for (std::size_t i = 0; i < settings.printer_graphics_codes.size(); ++i)
    graphics_codes += (i ? ", " : "") + json_bytes(settings.printer_graphics_codes[i]);
  graphics_codes += "]";
  return "{\"prtype\": " + json_number(p[0]) + ", \"fspeed\": " + json_number(p[1]) +
         ", \"aspect\": " + json_number(p[2]) + ", \"graphics\": " + json_number(p[3]) +
         ", \"newline_codes\": " + json_bytes(settings.newline_codes) +
         ", \"printer_reset_code\": " + json_bytes(settings.printer_reset_code) +
         ", \"printer_graphics_codes\": " + graphics_codes +
         ", \"serial_port\": " + json_string(settings.serial_port_digit) +
         ", \"printer_port\": " + json_string(settings.printer_port_digit) + "}";
}

std::uint8_t grey_byte(float grey) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(grey, 0.0f, 1.0f) * 255));
}

}  // namespace

// One file being written under a temporary name.
struct Archive::Growing {
  std::string temporary;  // empty until made
  int file = -1;
  std::int64_t written = 0;  // bytes on disk
  std::string pending;       // bytes to follow them
  std::unique_ptr<PngStream> png;
  bool finished = false;  // all its bytes are written or pending
  bool closed = false;
  bool published = false;
};

// One picture from its first line until its final record is published, when retry() drops it. The
// optional files are absent until needed: grey may never come, and record waits until the picture
// is over and its stem is chosen.
struct Archive::Picture {
  WatchedPicture format;
  std::optional<ScheduleEntry> entry;
  std::string controller;
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;
  long lines = 0;
  std::vector<long> damaged;
  ChartQuality quality;
  bool complete = false;  // ended by its end code
  bool partial = false;   // the controller's picture began mid-chart
  bool finished = false;  // no more lines come
  bool takes_grey = false;
  unsigned long number = 0;  // of its temporary names; 0 until chosen
  std::optional<Growing> first_record;
  Growing ink;
  std::optional<Growing> grey;
  std::optional<Growing> record;
  std::unique_ptr<Thumbnail> thumbnail;
  std::string stem;
};

Archive::Archive(ArchiveFolder& folder, const UtcClock& clock, std::ostream& errors,
                 Options options)
    : folder_(folder), clock_(clock), errors_(errors), options_(std::move(options)) {}

Archive::~Archive() {
  // The picture under way is ended as incomplete and the disk gets one last try. An exception
  // leaving a destructor would end the program, so it stops here; what could not be published is
  // still in pictures_ and is counted below.
  try {
    if (growing_)
      end_picture(false);
    retry();
  } catch (const std::exception&) {
  }
  std::size_t lost = 0;
  for (const auto& picture : pictures_) {
    ++lost;
    // A picture with its PNG named keeps the rest for the next start, which
    // gives it its record; the others go.
    const bool keep = picture->ink.published;
    for (Growing* file : {&picture->ink, picture->grey ? &*picture->grey : nullptr,
                          picture->record ? &*picture->record : nullptr,
                          picture->first_record ? &*picture->first_record : nullptr}) {
      if (!file || file->temporary.empty() || file->published)
        continue;
      // Each file has its own try, so that one that cannot be closed or removed does not keep the
      // rest from being dealt with.
      try {
        if (!file->closed)
          folder_.close(file->file);
        if (!keep)
          folder_.remove(file->temporary);
      } catch (const std::exception&) {
      }
    }
  }
  if (lost > 0)
    errors_ << "waveloom-fax: archive: " << lost << " picture(s) could not be kept\n";
}

void Archive::set_entry(const ScheduleEntry* entry) {
  // The entry is copied, and a picture copies it again when it opens, so a change here reaches the
  // next picture and not the one under way.
  if (entry)
    entry_ = *entry;
  else
    entry_.reset();
}

void Archive::picture_started(const WatchedPicture& picture) {
  // A start without an end closes the earlier picture as incomplete. The new one is opened by its
  // first line, so a picture without lines leaves no files.
  if (growing_)
    end_picture(false);
  watched_ = picture;
  next_line_broken_ = false;
  retry();
}

void Archive::line_stored(const Bytes& line) {
  // Must come before open_picture(): a grey start still waiting in the source has to open the lane
  // before the new picture looks for it.
  take_grey();
  if (!watched_ || watched_->format.line_length == 0)
    return;
  if (!growing_)
    open_picture();
  Picture& picture = *pictures_.back();
  const LineFormat& format = picture.format.format;
  ++picture.lines;
  // The exchange stands first so that the mark is used up by this line whatever the line's own
  // check says. Lines are counted just above, so the damaged list numbers them from 1.
  const bool damaged = std::exchange(next_line_broken_, false) || format.damaged(line);
  if (damaged)
    picture.damaged.push_back(picture.lines);
  picture.quality.line(!damaged, snr_db_);
  picture.partial = picture.partial || partial_;
  const Bytes dots = format.dots_of(line);
  // The rows lie one after another in a single run of bytes: with a line length of 960, row 2 is
  // bytes 1920 up to 2880.
  std::vector<std::uint8_t> band(band_rows * format.line_length, 0);
  rows_of_band(reinterpret_cast<const unsigned char*>(dots.data()), dots.size(),
               band.data(), format.line_length);
  std::vector<std::vector<std::uint8_t>> rows;
  const auto length = static_cast<std::ptrdiff_t>(format.line_length);
  for (std::ptrdiff_t row = 0; row < band_rows; ++row)
    rows.emplace_back(band.begin() + row * length, band.begin() + (row + 1) * length);
  picture.ink.pending += picture.ink.png->rows(rows);
  picture.thumbnail->add(rows);
  retry();
}

void Archive::lines_lost(long count) {
  if (!watched_ || watched_->format.line_length == 0 || count <= 0)
    return;
  const Bytes blank =
      watched_->format.newline_code + Bytes(watched_->format.line_length, '\0');
  // Each is listed among the damaged lines and counts against the quality.
  for (long i = 0; i < count; ++i) {
    // Set on each pass, because line_stored() clears the mark with every line it takes.
    next_line_broken_ = true;
    line_stored(blank);
  }
  // The lines above opened a picture if there was none, and retry() drops only finished ones, so
  // the last picture is theirs. Three lines lost that bring the count to 12 are reported as 10 to
  // 12.
  const Picture& picture = *pictures_.back();
  errors_ << "waveloom-fax: archive: the disk fell behind: lines "
          << picture.lines - count + 1 << " to " << picture.lines << " of the picture of "
          << iso_utc(picture.start_us) << " were let go and are blank\n";
}

void Archive::picture_ended() {
  end_picture(true);
  // Without a watched picture, lines that still come are ignored until the next start.
  watched_.reset();
  retry();
}

void Archive::reception_stopped() {
  end_picture(false);
  watched_.reset();
  retry();
}

void Archive::open_picture() {
  auto picture = std::make_unique<Picture>();
  picture->format = *watched_;
  picture->entry = entry_;
  // The comparison is the index: a device string beginning "COM2:" picks the second controller
  // name, anything else the first.
  picture->controller =
      options_.controllers[picture->format.serial_device_string.rfind("COM2:", 0) == 0];
  picture->start_us = clock_.utc_us();
  picture->ink.png = std::make_unique<PngStream>(
      static_cast<int>(watched_->format.line_length), PngStream::Kind::ink);
  // The height is not known yet, so the header goes out with 0. close_growing() writes it over in
  // place, so both headers must be of the same length.
  picture->ink.pending = picture->ink.png->header(0);
  picture->thumbnail =
      std::make_unique<Thumbnail>(static_cast<int>(watched_->format.line_length));
  // One grey start serves one picture: the first opened after it takes the lane, and a later one
  // gets no grey until another start comes.
  if (grey_lane_open_ && !grey_lane_taken_) {
    grey_lane_taken_ = true;
    picture->takes_grey = true;
  }
  pictures_.push_back(std::move(picture));
  growing_ = true;
  // Only now, with the picture in the list and growing_ set, does grey_row() find where the rows
  // belong. They waited as bytes, and dividing by 255 lets grey_byte() arrive at the same values
  // again: 200 stays 200.
  for (const auto& row : std::exchange(grey_waiting_, {})) {
    std::vector<float> grey(row.begin(), row.end());
    for (float& g : grey)
      g /= 255;
    grey_row(grey);
  }
}

void Archive::end_picture(bool by_end_code) {
  // Grey rows still in the source must go in before finish() ends the image data.
  take_grey();
  if (!growing_)
    return;
  growing_ = false;
  Picture& picture = *pictures_.back();
  picture.finished = true;
  picture.complete = by_end_code;
  picture.end_us = clock_.utc_us();
  picture.ink.pending += picture.ink.png->finish();
  picture.ink.finished = true;
  if (picture.grey) {
    picture.grey->pending += picture.grey->png->finish();
    picture.grey->finished = true;
  }
  // Only the picture that holds the lane closes it. If the next grey start has already come,
  // take_grey() has cleared takes_grey, and the open lane is for the picture to come.
  if (picture.takes_grey) {
    picture.takes_grey = false;
    grey_lane_open_ = false;
  }
}

void Archive::take_grey() {
  if (!grey_source_)
    return;
  for (const GreyEvent& event : grey_source_->take_grey()) {
    // A start cuts the growing picture off from further grey, since the rows after it belong to
    // the next one. Rows still waiting from an earlier start are dropped, as no picture claimed
    // them.
    if (event.picture_start) {
      if (growing_)
        pictures_.back()->takes_grey = false;
      grey_waiting_.clear();
      grey_lane_open_ = true;
      grey_lane_taken_ = false;
    } else {
      grey_row(event.grey);
    }
  }
}

void Archive::grey_row(const std::vector<float>& grey) {
  if (grey.empty())
    return;
  std::vector<std::uint8_t> row(grey.size());
  std::transform(grey.begin(), grey.end(), row.begin(), grey_byte);
  if (growing_ && pictures_.back()->takes_grey) {
    Picture& picture = *pictures_.back();
    // The first row makes the file and fixes its width, so a picture without grey has no grey PNG
    // and its record says null.
    if (!picture.grey) {
      picture.grey.emplace();
      picture.grey->png = std::make_unique<PngStream>(static_cast<int>(row.size()),
                                                      PngStream::Kind::grey);
      picture.grey->pending = picture.grey->png->header(0);
    }
    picture.grey->pending += picture.grey->png->rows({row});
  } else if (grey_lane_open_ && !grey_lane_taken_ &&
             grey_waiting_.size() < options_.most_rows_held) {
    // Rows wait only while a start is unclaimed, and beyond most_rows_held they are let go, which
    // bounds the memory when no line follows.
    grey_waiting_.push_back(std::move(row));
  }
}

void Archive::retry() {
  // failed() sets this during the round. Only a round without a failure clears reported_, so a run
  // of failures is told once and the next trouble after a recovery is told again.
  attempt_failed_ = false;
  for (auto& picture : pictures_)
    advance(*picture);
  // The record is the last name given, so a picture without it still has work to do. One still
  // growing has no final record and cannot be dropped here.
  std::erase_if(pictures_, [](const auto& picture) {
    return picture->record && picture->record->published;
  });
  if (!attempt_failed_)
    reported_ = false;
}

void Archive::advance(Picture& picture) {
  if (!begin_on_disk(picture))
    return;
  // flush() does nothing for a closed file and has no bytes to write when none are pending, so
  // each call takes up where the last one stopped. An unfinished picture goes no further than
  // this, which puts its lines on the disk as they come.
  bool ready = flush(picture.ink, growing_png_name(picture.number)) &&
               (!picture.grey || flush(*picture.grey, growing_grey_name(picture.number)));
  if (!picture.finished || !ready)
    return;
  ready = close_growing(picture.ink) && (!picture.grey || close_growing(*picture.grey));
  if (ready)
    publish(picture);
}

// The picture's first record goes down before any of its lines: whatever a
// crash leaves of it can be finished from there.
bool Archive::begin_on_disk(Picture& picture) {
  if (picture.first_record && picture.first_record->closed)
    return true;
  if (picture.number == 0) {
    try {
      // A number none of the picture's files has yet.
      unsigned long n = 0;
      // The temporary names share one number, so it is free only when none of them is taken; files
      // of an earlier run may still hold some. If taken() throws, the number stays 0 and the next
      // try goes on from the following one.
      do
        n = ++temporaries_;
      while (folder_.taken(growing_png_name(n)) || folder_.taken(growing_grey_name(n)) ||
             folder_.taken(first_record_name(n)) || folder_.taken(final_record_name(n)));
      picture.number = n;
    } catch (const std::system_error& error) {
      failed("cannot write in the archive folder", error);
      return false;
    }
  }
  if (!picture.first_record) {
    picture.first_record.emplace();
    // Made once and kept through failed writes. It carries the wanted stem, which may still gain a
    // number when the picture is published.
    picture.first_record->pending = record_of(picture, wanted_stem(picture));
    picture.first_record->finished = true;
  }
  return flush(*picture.first_record, first_record_name(picture.number)) &&
         close_growing(*picture.first_record);
}

bool Archive::flush(Growing& file, const std::string& name) {
  if (file.closed)
    return true;
  try {
    if (file.temporary.empty()) {
      file.file = folder_.create_new(name);
      file.temporary = name;
    }
    // The offset moves and the bytes are cleared only after the write has returned. If it throws,
    // both stay, and the next try writes the same bytes at the same place together with any added
    // since.
    if (!file.pending.empty()) {
      folder_.write_at(file.file, file.written, file.pending);
      file.written += static_cast<std::int64_t>(file.pending.size());
      file.pending.clear();
    }
    return true;
  } catch (const std::system_error& error) {
    failed("cannot write in the archive folder", error);
    return false;
  }
}

bool Archive::close_growing(Growing& file) {
  if (file.closed)
    return true;
  try {
    // The real height replaces the 0 written at the start. This goes before the sync, so that the
    // file is whole on the disk before it is given its name.
    if (file.png)
      folder_.write_at(file.file, 0, file.png->header(file.png->height()));
    folder_.sync(file.file);
    folder_.close(file.file);
    file.closed = true;
    return true;
  } catch (const std::system_error& error) {
    failed("cannot finish a picture in the archive folder", error);
    return false;
  }
}

// The final record is on the disk before the first name is given, so that a
// crash between the names leaves what the next start needs to give the rest.
void Archive::publish(Picture& picture) {
  try {
    // The stem is kept from one try to the next, so that the PNG, the grey and the record all get
    // the same one.
    if (picture.stem.empty())
      picture.stem = unused_stem(wanted_stem(picture));
    if (!picture.record) {
      picture.record.emplace();
      picture.record->pending = record_of(picture, picture.stem);
      picture.record->finished = true;
    }
    if (!flush(*picture.record, final_record_name(picture.number)) ||
        !close_growing(*picture.record))
      return;
    // A name already given is remembered, so a later try goes on to the next one instead of
    // publishing a temporary file that is gone.
    if (!picture.ink.published) {
      try {
        folder_.publish(picture.ink.temporary, picture.stem + ".png");
      } catch (const std::system_error& error) {
        // Taken since it was chosen: the next try chooses again, with a
        // record of the new name.
        if (error.code() == std::errc::file_exists) {
          // An empty stem makes the next try choose again, and the record must go with it because
          // the old file names are written inside. The rethrow hands the error to the outer catch,
          // which reports it and leaves the rest for that try.
          picture.stem.clear();
          folder_.remove(picture.record->temporary);
          picture.record.reset();
        }
        throw;
      }
      picture.ink.published = true;
    }
    if (picture.grey && !picture.grey->published) {
      folder_.publish(picture.grey->temporary, picture.stem + "-grey.png");
      picture.grey->published = true;
    }
    // Named last, so a JSON file under its final name means that the PNG and any grey already have
    // theirs.
    folder_.publish(picture.record->temporary, picture.stem + ".json");
    picture.record->published = true;
  } catch (const std::system_error& error) {
    failed("cannot name a picture in the archive folder", error);
    return;
  }
  try {
    folder_.remove(picture.first_record->temporary);
  } catch (const std::system_error&) {
    // Alone it holds nothing: the next start removes it.
  }
  // Made before the callback, so that whoever is told of the picture finds its thumbnail there if
  // one could be made.
  write_thumbnail(picture);
  if (published_)
    published_(picture.stem + ".png");
}

std::string Archive::wanted_stem(const Picture& picture) const {
  std::string wanted = compact_utc(picture.start_us);
  // Only ASCII letters, digits, '-', '_' and '.' survive in the label, so it cannot bring a path
  // separator into the file name: "Sea/Wind 24" adds "-SeaWind24".
  if (picture.entry)
    wanted += "-" + label_for_name(picture.entry->label);
  return wanted;
}

// Made once, when the picture has its names; without it the gallery shows
// the picture itself, so a failure costs nothing kept.
void Archive::write_thumbnail(Picture& picture) {
  if (!picture.thumbnail)
    return;
  // Taken out of the picture before use, so its memory is freed whether or not the file can be
  // written.
  const std::string png = std::exchange(picture.thumbnail, nullptr)->png();
  if (png.empty())
    return;
  const std::string temporary = ".thumb-" + picture.stem + ".png";
  int file = -1;
  try {
    file = folder_.create_new(temporary);
    folder_.write_at(file, 0, png);
    // The handle is set to -1 before close() runs, so if that throws, the handler below does not
    // close it a second time.
    folder_.close(std::exchange(file, -1));
    folder_.publish(temporary, picture.stem + "-thumb.png");
  } catch (const std::system_error& error) {
    errors_ << "waveloom-fax: archive: no thumbnail for " << picture.stem << ": "
            << error.code().message() << "\n";
    try {
      if (file >= 0)
        folder_.close(file);
      folder_.remove(temporary);
    } catch (const std::system_error&) {
    }
  }
}

std::string Archive::unused_stem(const std::string& wanted) const {
  for (int number = 1;; ++number) {
    const std::string stem = number == 1 ? wanted : wanted + "-" + std::to_string(number);
    // Pictures still waiting for the disk have chosen a stem that the folder does not show yet, so
    // they are asked as well. A wanted stem in use becomes wanted-2, then wanted-3; every name a
    // picture may get has to be free.
    const bool in_flight = std::any_of(pictures_.begin(), pictures_.end(),
                                       [&](const auto& p) { return p->stem == stem; });
    if (!in_flight && !folder_.taken(stem + ".png") && !folder_.taken(stem + ".json") &&
        !folder_.taken(stem + "-grey.png") && !folder_.taken(stem + "-thumb.png"))
      return stem;
  }
}

// Serves both records. The first is normally made while the picture is still growing, so its end
// time is unset and its line count and damaged lines are those known by then; the final one is
// built anew from the finished picture.
std::string Archive::record_of(const Picture& picture, const std::string& stem) const {
  std::string damaged = "[";
  for (std::size_t i = 0; i < picture.damaged.size(); ++i)
    damaged += (i ? ", " : "") + std::to_string(picture.damaged[i]);
  damaged += "]";
  const WatchedPicture& format = picture.format;
  return "{\n  \"png\": " + json_string(stem + ".png") + ",\n  \"grey\": " +
         (picture.grey ? json_string(stem + "-grey.png") : std::string("null")) +
         ",\n  \"start\": " + json_string(iso_utc(picture.start_us)) +
         ",\n  \"end\": " + json_string(iso_utc(picture.end_us)) +
         ",\n  \"lines\": " + std::to_string(picture.lines) +
         ",\n  \"line_length\": " + std::to_string(format.format.line_length) +
         ",\n  \"complete\": " + (picture.complete ? "true" : "false") +
         ",\n  \"partial\": " + (picture.partial ? "true" : "false") +
         ",\n  \"damaged_lines\": " + damaged + signal_record(picture.quality) +
         ",\n  \"controller\": " + json_string(picture.controller) +
         ",\n  \"port\": " + json_string(format.serial_device_string) +
         ",\n  \"settings\": " + settings_record(format.settings) +
         ",\n  \"schedule\": " +
         (picture.entry ? entry_record(*picture.entry) : std::string("null")) +
         chart_record(picture.entry) + ",\n  \"pcc\": " +
         (format.picture_file.empty() ? std::string("null")
                                      : json_string(format.picture_file)) +
         "\n}\n";
}

void Archive::failed(const std::string& what, const std::system_error& error) {
  // Set ahead of the early return, so that retry() learns of the failure even when nothing is
  // printed.
  attempt_failed_ = true;
  if (reported_)
    return;
  reported_ = true;
  errors_ << "waveloom-fax: archive: " << what << ": " << error.code().message()
          << " (tried again as pictures go on)\n";
}

}  // namespace waveloom
