// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "station/gallery_snapshot.h"
#include "station/mqtt_link.h"
#include "station/mqtt_url.h"

namespace waveloom {

// Sends the station to a broker, under PREFIX/STATION/:
//   status                 the gallery's status with "online": true, every
//                          few seconds, retained; {"online": false} when the
//                          station ends or its connection is lost (the will)
//   chart/STEM/png         each chart's PNG, retained, QoS 1
//   chart/STEM/thumb       its thumbnail, retained, QoS 1
//   chart/STEM/record      its JSON record, retained, QoS 1, after its images
//   last                   {"chart": STEM, "record": ...}: the last chart's,
//                          retained
// The broker holds the last `window` charts of a station, retained, so that
// a page that comes later (or after the broker's restart) sees them; an
// older chart's topics are cleared as it leaves the window.
//
// It runs on a thread of its own and learns of charts from the snapshot;
// the reception and the archive never wait for it. A chart stays in the
// window until the broker has acknowledged all of its messages; what is sent
// is read from the archive folder at that moment, so a chart published while
// the broker is away is sent when it returns, as long as it is still among
// the last `window` (a longer outage loses the oldest from the broker, never
// from the archive, and says so once). After a reconnection in which the
// broker has kept nothing of the station's session (a restart), the whole
// window is sent again.
class MqttPublisher {
 public:
  struct Options {
    std::chrono::milliseconds status_every{5000};
    std::chrono::milliseconds retry_every{1000};
    std::size_t window = 32;
    std::size_t most_file = std::size_t{8} << 20;
    std::size_t in_flight = 4;  // charts handed to the broker at once
    std::chrono::milliseconds end_wait{2000};
  };

  MqttPublisher(MqttUrl url, std::string station, GallerySnapshot& snapshot,
                std::optional<std::filesystem::path> archive, Options options);
  MqttPublisher(MqttUrl url, std::string station, GallerySnapshot& snapshot,
                std::optional<std::filesystem::path> archive)
      : MqttPublisher(std::move(url), std::move(station), snapshot, std::move(archive),
                      Options{}) {}
  // Sends what it can within end_wait, says the station is offline and
  // leaves the broker.
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Hands on what it reported since; on the reception's thread.
  void report(std::ostream& out) { reports_.hand_on(out); }

 private:
  struct Work;
  void run();

  const MqttUrl url_;
  const std::string station_;
  GallerySnapshot& snapshot_;
  const std::optional<std::filesystem::path> archive_;
  const Options options_;
  MqttReports reports_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace waveloom
