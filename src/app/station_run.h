// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <ostream>

#include "app/channel_page.h"
#include "app/device_backends.h"
#include "app/host_options.h"
#include "platform/keyboard.h"
#include "platform/virtual_clock.h"
#include "station/gallery_server.h"
#include "station/mqtt_publisher.h"
#include "station/mqtt_subscriber.h"
#include "station/scheduled_keyboard.h"
#include "station/station.h"

namespace waveloom {

// UTC of the headless PC: an instant plus its virtual time.
class VirtualUtcClock : public UtcClock {
 public:
  VirtualUtcClock(std::int64_t start_us, const VirtualClock& clock)
      : start_us_(start_us), clock_(clock) {}
  std::int64_t utc_us() const override { return start_us_ + clock_.now_us(); }
  std::int64_t start_us() const { return start_us_; }

 private:
  std::int64_t start_us_;
  const VirtualClock& clock_;
};

// UTC of the host.
class HostUtcClock : public UtcClock {
 public:
  std::int64_t utc_us() const override;
};

// The schedule the options name, in either format; none without one.
// Throws OptionError or ScheduleError.
Schedule load_schedule(const HostOptions& options);
// Every frequency of the --stations of a worldwide schedule; none without
// a schedule. Throws OptionError.
std::vector<double> scheduled_frequencies(const HostOptions& options);
// The day's plan of a worldwide schedule as JSON lines: the day --plan
// names, or the one holding now_us.
void print_plan(const HostOptions& options, std::int64_t now_us, std::ostream& out);

// The station of one run, as its options ask for it: schedule, rig,
// archive and gallery. Everything that cannot be used is an error before the
// run starts (a bad schedule line names its line).
class StationRun {
 public:
  // Throws OptionError, ScheduleError or std::runtime_error. page: the
  // gallery of every channel of an IQ stream, this station its channel-th.
  StationRun(const HostOptions& options, const UtcClock& clock, std::ostream& reports,
             ChannelPage* page = nullptr, std::size_t channel = 0);
  ~StationRun();
  StationRun(const StationRun&) = delete;
  StationRun& operator=(const StationRun&) = delete;

  ReceptionWatcher& watcher() { return station_; }
  // The person's keyboard with the station's keys: the run's keyboard.
  ScheduledKeyboard& keyboard(Keyboard& person);
  // The software controller's status for the gallery and its grey rows for
  // the archive; null without one.
  void hear(WefaxStatusSource* source);
  // The station receives one channel of an IQ stream, at this assigned
  // frequency: without a schedule every picture is named by the channel
  // (with one, HostOptions::channel_khz has kept only its broadcasts).
  void receive_channel(double khz);
  // The port the gallery listens on; 0 without one.
  int gallery_port() const;

 private:
  void listen_to_sky(SkyInput& sky);

  const HostOptions& options_;
  const UtcClock& clock_;
  std::ostream& reports_;
  Schedule schedule_;
  std::unique_ptr<Rig> rig_;
  std::unique_ptr<ArchiveKeeper> keeper_;
  std::unique_ptr<StationLog> log_;
  FrequencyChoice choice_;
  std::unique_ptr<ArchiveQueue> archive_;
  std::unique_ptr<GallerySnapshot> snapshot_;
  ChannelPage* page_ = nullptr;
  std::size_t channel_ = 0;
  GallerySnapshot* shown_ = nullptr;  // snapshot_ or the page's
  std::unique_ptr<RemoteStations> remote_;
  std::unique_ptr<MqttSubscriber> subscriber_;
  std::unique_ptr<GalleryServer> server_;
  std::unique_ptr<MqttPublisher> publisher_;
  ScheduleEntry channel_entry_;
  Station station_;
  std::unique_ptr<ScheduledKeyboard> keyboard_;
  WefaxStatusSource* heard_ = nullptr;
};

}  // namespace waveloom
