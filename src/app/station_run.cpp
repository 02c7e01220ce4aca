// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/station_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "station/gallery_server.h"
#include "station/world_plan.h"

namespace waveloom {

// Builds what surrounds one reception run from the host options: schedule, rig, archive, gallery
// and the links to other stations. The constructor checks the options and wires the parts to one
// Station, mostly by plain pointers, so the order of creation and of teardown matters. Afterwards
// hear() connects a signal source, keyboard() wraps the person's keys and receive_channel() names
// pictures that have no schedule. The parts that show or publish share one snapshot, which belongs
// to this run or to the page of an IQ stream.
std::int64_t HostUtcClock::utc_us() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {}  // namespace

namespace {

// Frequencies are doubles and may have been computed, so equality means within half a hertz:
// 7880.0004 is on channel 7880, 7880.001 is not.
bool on_channel(double khz, double channel_khz) {
  return std::abs(khz - channel_khz) < 0.0005;
}

std::string text_of_schedule(const std::filesystem::path& file) {
  std::error_code error;
  // Opening a directory as a stream can succeed on some platforms and then read as nothing, so
  // anything that exists but is no regular file is refused here. A missing file passes this test
  // and fails at the open below.
  if (!std::filesystem::is_regular_file(file, error) &&
      std::filesystem::exists(file, error))
    throw OptionError("--schedule: " + file.string() + " is not a file");
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw OptionError("--schedule: cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A rig that remembers what it was last tuned to: what a simulated band
// hears, without asking the radio each time.
class RememberingRig : public Rig {
 public:
  explicit RememberingRig(std::unique_ptr<Rig> rig) : rig_(std::move(rig)) {}
  std::optional<std::string> tune(std::int64_t hz) override {
    auto failure = rig_->tune(hz);
    // tune() returns a message on failure and nothing on success. After a failure the dial is
    // unknown, so the old frequency is forgotten, not kept.
    tuned_hz_ = failure ? std::nullopt : std::optional(hz);
    return failure;
  }
  std::optional<std::int64_t> frequency() override { return rig_->frequency(); }
  std::optional<double> strength_db() override { return rig_->strength_db(); }
  std::optional<std::int64_t> tuned_hz() const { return tuned_hz_; }

 private:
  std::unique_ptr<Rig> rig_;
  std::optional<std::int64_t> tuned_hz_;
};

// Every chart of every station of a worldwide schedule, as the sky sends it.
std::vector<SkyBroadcast> broadcasts_of(const WorldSchedule& world) {
  // Each chart becomes one broadcast carrying all the frequencies of its group, since a station
  // sends it on them together. Stations outside --stations are included as well.
  std::vector<SkyBroadcast> broadcasts;
  for (const WorldStation& station : world.stations)
    for (const WorldFrequencies& group : station.groups)
      for (const WorldChart& chart : group.charts)
        broadcasts.push_back({group.khz, chart.start_minute, chart.minutes});
  return broadcasts;
}

}  // namespace

std::vector<double> scheduled_frequencies(const HostOptions& options) {
  if (!options.schedule)
    return {};
  const std::string text = text_of_schedule(*options.schedule);
  if (!is_world_schedule(text))
    throw OptionError(
        "--iq without --channels needs a worldwide schedule (XML) "
        "and --stations");
  try {
    const WorldSchedule world = parse_world_schedule(text, options.schedule->string());
    std::vector<double> khz;
    // Frequencies are gathered in the order of the picked stations and not made unique: one that
    // stands in two groups comes back twice.
    for (const std::size_t picked : pick_stations(world, options.stations))
      for (const WorldFrequencies& group : world.stations[picked].groups)
        khz.insert(khz.end(), group.khz.begin(), group.khz.end());
    return khz;
  } catch (const std::invalid_argument& bad) {
    throw OptionError(bad.what());
  }
}

// Two formats lead to one Schedule. The worldwide XML is narrowed and then planned; the other, one
// broadcast a line, is parsed as it stands. Options that only the first can honour are refused for
// the second, not ignored.
Schedule load_schedule(const HostOptions& options) {
  if (!options.schedule) {
    if (!options.stations.empty() || options.dial_offset_khz || options.plan)
      throw OptionError("--stations, --dial-offset and --plan need a --schedule=FILE");
    return {};
  }
  const std::filesystem::path& file = *options.schedule;
  const std::string text = text_of_schedule(file);
  if (!is_world_schedule(text)) {
    if (!options.stations.empty() || options.dial_offset_khz)
      throw OptionError("--stations and --dial-offset need a worldwide schedule (XML); " +
                        file.string() + " has one broadcast a line");
    Schedule schedule = parse_schedule(text, file.string());
    if (options.channel_khz) {
      // The dial as written, or the assigned frequency.
      const double khz = *options.channel_khz;
      // Such a file may list a broadcast by its assigned frequency or by the dial, so an entry
      // stays if either matches. The default offset serves here because --dial-offset was refused
      // above.
      std::erase_if(schedule.entries, [&](const ScheduleEntry& entry) {
        return !on_channel(entry.frequency_khz, khz) &&
               !on_channel(entry.frequency_khz,
                           dial_khz(khz, PlanOptions{}.dial_offset_khz));
      });
    }
    return schedule;
  }
  PlanOptions plan;
  plan.stations = options.stations;
  // Without the option, the default of PlanOptions stays in force.
  if (options.dial_offset_khz)
    plan.dial_offset_khz = *options.dial_offset_khz;
  try {
    WorldSchedule world = parse_world_schedule(text, file.string());
    // One channel of an IQ stream: its charts alone, none clashing with
    // another channel's.
    if (options.channel_khz) {
      // For channel 6496.4, a group of 4271 and 6496.4 keeps only the second, and a group of 10536
      // alone goes away with its charts. This has to come before planning, which would otherwise
      // weigh the charts of other channels too.
      for (WorldStation& station : world.stations) {
        std::erase_if(station.groups, [&](WorldFrequencies& group) {
          std::erase_if(group.khz, [&](double khz) {
            return !on_channel(khz, *options.channel_khz);
          });
          return group.khz.empty();
        });
      }
    }
    return plan_world_schedule(world, plan);
  } catch (const std::invalid_argument& bad) {
    throw OptionError(bad.what());
  }
}

void print_plan(const HostOptions& options, std::int64_t now_us, std::ostream& out) {
  Schedule schedule = load_schedule(options);
  // The first entry stands for all: the plan needs entries that carry a chart, and the line format
  // or an empty schedule is turned away here.
  if (schedule.entries.empty() || !schedule.entries.front().chart)
    throw OptionError("--plan needs a worldwide schedule (XML) with charts");
  // What the archive's log has learnt chooses each chart's frequency.
  if (options.archive) {
    // Whatever the log reports while it is opened goes nowhere, so that it cannot mix with the
    // JSON lines.
    std::ostringstream ignored;
    FrequencyChoice choice;
    choice.load_log(StationLog(*options.archive / "station-log.jsonl", ignored).text());
    for (ScheduleEntry& entry : schedule.entries) {
      ScheduledChart& chart = *entry.chart;
      // The choice depends on the hour of the broadcast: start minute 755 is hour 12.
      chart.chosen_khz =
          choice.preferred(chart.station, entry.start_minute / 60, chart.khz);
      // The entry holds the dial and the chart the assigned frequency, so a new choice must be
      // carried over or the two would disagree.
      entry.frequency_khz = dial_khz(chart.chosen_khz, chart.dial_offset_khz);
    }
  }
  out << plan_json_lines(schedule, options.plan_day_us.value_or(now_us));
}

// Options, clock and reports are kept as references and the page as a pointer, so the caller must
// keep them alive longer than this object. The options must not change either, as listen_to_sky()
// reads them again later.
StationRun::StationRun(const HostOptions& options, const UtcClock& clock,
                       std::ostream& reports, ChannelPage* page, std::size_t channel)
    : options_(options),
      clock_(clock),
      reports_(reports),
      page_(page),
      channel_(channel),
      station_(clock) {
  schedule_ = load_schedule(options);
  try {
    if (options.rig)
      rig_ =
          std::make_unique<RememberingRig>(make_hamlib_rig(parse_rig_spec(*options.rig)));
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
      // Opened ahead of the queue so that a folder that cannot be used is reported as an option
      // error before the run starts.
      folder = open_archive_folder(*options.archive);
    } catch (const std::system_error& failure) {
      throw OptionError("--archive: " + options.archive->string() + ": " +
                        failure.code().message());
    }
    archive_ = std::make_unique<ArchiveQueue>(std::move(folder), clock, reports,
                                              Archive::Options{options.com, 1 << 16});
    station_.set_archive(archive_.get());
    keeper_ =
        std::make_unique<ArchiveKeeper>(*options.archive, options.keep_days, reports);
    station_.set_keeper(keeper_.get());
    log_ = std::make_unique<StationLog>(*options.archive / "station-log.jsonl", reports);
    // The choice starts from what earlier runs logged. The keeper gets the same choice and log,
    // and keyboard() hands them on too, so all work from one state.
    choice_.load_log(log_->text());
    keeper_->set_learning(&choice_, log_.get());
  } else if (options.keep_days) {
    throw OptionError("--keep-days needs an --archive=DIR");
  }
  if (options.serve_token && !options.serve)
    throw OptionError("--serve-token needs --serve");
  if (options.subscribe && !options.serve)
    throw OptionError(
        "--subscribe needs --serve: the other stations are shown in the gallery");
  const std::string site = options.station_name.value_or(host_station_name());
  // An IQ page brings its own snapshot for this channel. Otherwise one is made only if a gallery
  // or a publisher will read it; without either, shown_ stays null and the code below skips it.
  if (page)
    shown_ = &page->snapshot(channel);
  else if (options.serve || options.publish)
    shown_ = (snapshot_ = std::make_unique<GallerySnapshot>()).get();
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
    if (options.subscribe) {
      // Made before the server and the subscriber, as both are given this object: the subscriber
      // fills it and the gallery shows it. A change is passed to the snapshot.
      remote_ = std::make_unique<RemoteStations>();
      GallerySnapshot* snapshot = shown_;
      remote_->on_change([snapshot] { snapshot->remote_changed(); });
      served.remote = remote_.get();
      served.site = site;
    }
    server_ = std::make_unique<GalleryServer>(*shown_, options.archive, served);
    reports << "waveloom-fax: gallery on http://" << address << ":" << port << "/\n";
    if (options.subscribe)
      subscriber_ = std::make_unique<MqttSubscriber>(
          parse_mqtt_url(*options.subscribe, "--subscribe"), site, *remote_);
  }
  if (shown_)
    station_.set_snapshot(shown_);
  // shown_ cannot be null here, because --publish alone already makes a snapshot when there is no
  // page.
  if (options.publish)
    publisher_ = std::make_unique<MqttPublisher>(
        parse_mqtt_url(*options.publish, "--publish"), site, *shown_, options.archive);
  // The reports of both links are written at the station's tick. Either link may be absent, hence
  // the two tests inside.
  if (publisher_ || subscriber_)
    station_.also_at_tick([this] {
      if (publisher_)
        publisher_->report(reports_);
      if (subscriber_)
        subscriber_->report(reports_);
    });
  // The station gets a pointer to the member, so schedule_ has to stay in place for the whole run.
  station_.set_schedule(&schedule_);
  // What the log knows of charts missed before this run, for the plan.
  if (shown_ && log_)
    for (PlanOutcome& missed : missed_in_log(log_->text(), schedule_))
      shown_->plan_outcome(std::move(missed));
}

void StationRun::hear(WefaxStatusSource* source) {
  station_.set_status_source(source);
  // Remembered before the spectrum starts, so the destructor can stop it even if listen_to_sky()
  // below throws.
  heard_ = source;
  if (source && shown_) {
    source->start_spectrum([this, snapshot = shown_](const SpectrumRow& row) {
      const auto bytes = [](const std::vector<std::uint8_t>& values) {
        return Bytes(values.begin(), values.end());
      };
      SpectrumView view{SpectrumRow::first_hz, SpectrumRow::hz_per_bin,
                        SpectrumRow::floor_db, SpectrumRow::top_db,
                        bytes(row.now),        bytes(row.average),
                        bytes(row.peak)};
      // With an IQ page the spectrum goes to the page under this channel's number, otherwise into
      // the run's own snapshot.
      if (page_)
        page_->spectrum(channel_, std::move(view));
      else
        snapshot->set_spectrum(std::move(view));
    });
  }
  if (SkyInput* sky = source ? source->sky() : nullptr)
    listen_to_sky(*sky);
  // Grey rows are wanted only by the archive, so without one the source is not asked to keep them.
  if (source && archive_) {
    source->keep_grey();
    archive_->set_grey_source(source);
  }
}

void StationRun::listen_to_sky(SkyInput& sky) {
  // The file is read again because schedule_ holds only the planned stations, while the simulated
  // band needs every broadcast on air.
  const std::string text = options_.schedule ? text_of_schedule(*options_.schedule) : "";
  if (!rig_ || !is_world_schedule(text))
    throw OptionError(
        "wefax:sky= needs a worldwide --schedule=FILE (XML) and a --rig (--rig=1: "
        "hamlib's "
        "dummy rig)");
  const double offset_khz =
      options_.dial_offset_khz.value_or(PlanOptions{}.dial_offset_khz);
  // The cast holds because the constructor puts nothing but a RememberingRig into rig_.
  const auto* rig = static_cast<const RememberingRig*>(rig_.get());
  sky.listen(
      broadcasts_of(parse_world_schedule(text, options_.schedule->string())),
      [rig, offset_khz]() -> std::optional<double> {
        // The dial, back to the assigned frequency it is set for.
        const auto hz = rig->tuned_hz();
        // Hertz become kilohertz, 7878100 to 7878.1, and the negated offset undoes the one used
        // for the dial. Before the first successful tuning there is no frequency to give.
        return hz ? std::optional(dial_khz(static_cast<double>(*hz) / 1000, -offset_khz))
                  : std::nullopt;
      },
      [this] { return clock_.utc_us(); });
}

// The resets are explicit because the members' own order would not do: the publisher would go
// before the archive, and the snapshot before the archive has finished telling it. The source
// given to hear() must still exist here.
StationRun::~StationRun() {
  // The band's spectrum stops writing to the snapshot; the gallery goes
  // next, the other stations before it: nothing reads the station once it is
  // gone. Then the archive writes what is queued, telling the snapshot while
  // it is there.
  if (heard_)
    heard_->stop_spectrum();
  subscriber_.reset();
  server_.reset();
  archive_.reset();
  // Last, so that it sends what the archive published at the end.
  publisher_.reset();
}

ScheduledKeyboard& StationRun::keyboard(Keyboard& person) {
  // A second call replaces the first keyboard, so a reference returned earlier is then no longer
  // valid.
  keyboard_ = std::make_unique<ScheduledKeyboard>(
      person, schedule_, clock_, station_, rig_.get(), reports_,
      ReceptionKeys{options_.receive_key, true});
  // Without an archive the log is null and the choice has learnt nothing.
  keyboard_->set_learning(&choice_, log_.get());
  return *keyboard_;
}

int StationRun::gallery_port() const {
  return server_ ? server_->port() : 0;
}

void StationRun::receive_channel(double khz) {
  // With a schedule, its entries on the channel name the pictures.
  if (!schedule_.entries.empty())
    return;
  char label[32];
  // %g leaves out trailing zeros: 8040.0 becomes "8040 kHz".
  std::snprintf(label, sizeof label, "%g kHz", khz);
  channel_entry_.frequency_khz = khz;
  channel_entry_.label = label;
  channel_entry_.text = label;
  // The station keeps to an entry that is a member, not a local, so it lives as long as this
  // object.
  station_.set_entry(&channel_entry_);
}

}  // namespace waveloom
