#include "app/station_run.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "station/gallery_server.h"
#include "station/world_plan.h"

namespace waveloom {

std::int64_t HostUtcClock::utc_us() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {}  // namespace

Schedule load_schedule(const HostOptions& options) {
  if (!options.schedule) {
    if (!options.stations.empty() || options.dial_offset_khz || options.plan)
      throw OptionError("--stations, --dial-offset and --plan need a --schedule=FILE");
    return {};
  }
  const std::filesystem::path& file = *options.schedule;
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw OptionError("--schedule: cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (!is_world_schedule(text.str())) {
    if (!options.stations.empty() || options.dial_offset_khz)
      throw OptionError("--stations and --dial-offset need a worldwide schedule (XML); " +
                        file.string() + " has one broadcast a line");
    return parse_schedule(text.str(), file.string());
  }
  PlanOptions plan;
  plan.stations = options.stations;
  if (options.dial_offset_khz)
    plan.dial_offset_khz = *options.dial_offset_khz;
  try {
    return plan_world_schedule(parse_world_schedule(text.str(), file.string()), plan);
  } catch (const std::invalid_argument& bad) {
    throw OptionError(bad.what());
  }
}

void print_plan(const HostOptions& options, std::int64_t now_us, std::ostream& out) {
  const Schedule schedule = load_schedule(options);
  if (schedule.entries.empty() || !schedule.entries.front().chart)
    throw OptionError("--plan needs a worldwide schedule (XML) with charts");
  out << plan_json_lines(schedule, options.plan_day_us.value_or(now_us));
}

StationRun::StationRun(const HostOptions& options, const UtcClock& clock,
                       std::ostream& reports)
    : options_(options), clock_(clock), reports_(reports), station_(clock) {
  schedule_ = load_schedule(options);
  try {
    if (options.rig)
      rig_ = make_hamlib_rig(parse_rig_spec(*options.rig));
  } catch (const std::invalid_argument& bad) {
    throw OptionError(bad.what());
  }
  if (options.archive) {
    try {
      folder_ = open_archive_folder(*options.archive);
    } catch (const std::system_error& failure) {
      throw OptionError("--archive: " + options.archive->string() + ": " +
                        failure.code().message());
    }
    archive_ = std::make_unique<Archive>(*folder_, clock, reports,
                                         Archive::Options{options.com, 1 << 16});
    station_.set_archive(archive_.get());
    keeper_ = std::make_unique<ArchiveKeeper>(*options.archive, options.keep_days, reports);
    station_.set_keeper(keeper_.get());
  } else if (options.keep_days) {
    throw OptionError("--keep-days needs an --archive=DIR");
  }
  if (options.serve) {
    const auto [address, port] = parse_serve_spec(*options.serve);
    snapshot_ = std::make_unique<GallerySnapshot>();
    GalleryServer::Options served;
    served.address = address;
    served.port = port;
    server_ = std::make_unique<GalleryServer>(*snapshot_, options.archive, served);
    station_.set_snapshot(snapshot_.get());
    reports << "waveloom-fax: gallery on http://" << address << ":" << port << "/\n";
  }
  station_.set_schedule(&schedule_);
}

void StationRun::hear(WefaxReadings* readings) {
  station_.set_gauge(readings);
  if (readings && archive_) {
    readings->keep_grey();
    archive_->set_grey_source(readings);
  }
}

StationRun::~StationRun() {
  // The gallery goes first: nothing reads the station once it is gone.
  server_.reset();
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
