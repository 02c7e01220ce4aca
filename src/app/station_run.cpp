// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/station_run.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "station/gallery_server.h"

namespace waveloom {

std::int64_t HostUtcClock::utc_us() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

Schedule read_schedule(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error) &&
      std::filesystem::exists(file, error))
    throw OptionError("--schedule: " + file.string() + " is not a file");
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw OptionError("--schedule: cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parse_schedule(text.str(), file.string());
}

}  // namespace

StationRun::StationRun(const HostOptions& options, const UtcClock& clock,
                       std::ostream& reports)
    : options_(options), clock_(clock), reports_(reports), station_(clock) {
  if (options.schedule)
    schedule_ = read_schedule(*options.schedule);
  try {
    if (options.rig)
      rig_ = make_hamlib_rig(parse_rig_spec(*options.rig));
    if (rig_ && !options.schedule)
      throw OptionError(
          "--rig: the rig is tuned at the broadcasts of a --schedule, "
          "and none was given");
  } catch (const std::invalid_argument& bad) {
    throw OptionError(bad.what());
  }
  if (options.archive) {
    std::unique_ptr<ArchiveFolder> folder;
    try {
      folder = open_archive_folder(*options.archive);
    } catch (const std::system_error& failure) {
      throw OptionError("--archive: " + options.archive->string() + ": " +
                        failure.code().message());
    }
    archive_ = std::make_unique<ArchiveQueue>(std::move(folder), clock, reports,
                                              Archive::Options{options.com, 1 << 16});
    station_.set_archive(archive_.get());
  }
  if (options.serve_token && !options.serve)
    throw OptionError("--serve-token needs --serve");
  if (options.serve) {
    const auto [address, port] = parse_serve_spec(*options.serve);
    GalleryServer::Options served;
    served.address = address;
    served.port = port;
    if (options.serve_token) {
      std::ifstream file(*options.serve_token, std::ios::binary);
      std::ostringstream text;
      if (file.is_open())
        text << file.rdbuf();
      if (!file.is_open() || file.bad())
        throw OptionError("--serve-token: cannot read " + options.serve_token->string());
      try {
        served.token = serve_token(text.str());
      } catch (const std::invalid_argument& failure) {
        throw OptionError(failure.what());
      }
    }
    snapshot_ = std::make_unique<GallerySnapshot>();
    server_ = std::make_unique<GalleryServer>(*snapshot_, options.archive, served);
    station_.set_snapshot(snapshot_.get());
    reports << "waveloom-fax: gallery on http://" << address << ":" << port << "/\n";
  }
  station_.set_schedule(&schedule_);
}

void StationRun::hear(WefaxStatusSource* source) {
  station_.set_status_source(source);
  if (source && archive_) {
    source->keep_grey();
    archive_->set_grey_source(source);
  }
}

StationRun::~StationRun() {
  // The gallery goes first: nothing reads the station once it is gone. Then
  // the archive writes what is queued, telling the snapshot while it is there.
  server_.reset();
  archive_.reset();
}

ScheduledKeyboard& StationRun::keyboard(Keyboard& person) {
  keyboard_ = std::make_unique<ScheduledKeyboard>(
      person, schedule_, clock_, station_, rig_.get(), reports_,
      ReceptionKeys{options_.receive_key, true});
  return *keyboard_;
}

int StationRun::gallery_port() const {
  return server_ ? server_->port() : 0;
}

}  // namespace waveloom
