// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "station/mqtt_link.h"
#include "station/mqtt_url.h"
#include "station/remote_stations.h"

namespace waveloom {

// Follows every station publishing under a prefix (mqtt_publisher.h) into
// the gallery's RemoteStations, on a thread of its own; its own station's
// messages are passed over. Topics are taken apart by level and each level
// checked (RemoteStations checks names, sizes and forms): nothing from the
// network becomes a path.
class MqttSubscriber {
 public:
  struct Options {
    std::chrono::milliseconds retry_every{1000};
  };

  MqttSubscriber(MqttUrl url, std::string own_station, RemoteStations& remote,
                 Options options);
  MqttSubscriber(MqttUrl url, std::string own_station, RemoteStations& remote)
      : MqttSubscriber(std::move(url), std::move(own_station), remote, Options{}) {}
  ~MqttSubscriber();
  MqttSubscriber(const MqttSubscriber&) = delete;
  MqttSubscriber& operator=(const MqttSubscriber&) = delete;

  // Hands on what it reported since; on the reception's thread.
  void report(std::ostream& out) { reports_.hand_on(out); }
  // Messages refused since the start.
  unsigned long refused() const { return refused_; }

 private:
  void run();
  void message(const std::string& topic, std::string_view payload);

  const MqttUrl url_;
  const std::string own_;
  RemoteStations& remote_;
  const Options options_;
  MqttReports reports_;
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned long> refused_{0};
  bool refusal_said_ = false;
  std::thread thread_;
};

}  // namespace waveloom
