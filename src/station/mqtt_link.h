// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "station/mqtt_url.h"

struct mosquitto;
struct mosquitto_message;

namespace waveloom {

// Lines said on one thread and handed on by another: a publisher's and a
// subscriber's reports reach the station's error stream on the reception's
// thread, as the archive's do.
class MqttReports {
 public:
  void say(std::string line);
  void hand_on(std::ostream& out);

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// One connection to a broker, driven by the thread of its owner through
// turn(): connects without waiting, and when the broker is down or goes
// away, says so once and tries again every `retry_every`, saying when it is
// back.
class MqttLink {
 public:
  struct Handlers {
    std::function<void(bool session_present)> connected;
    std::function<void(const std::string& topic, std::string_view payload)> message;
    std::function<void(int id)> delivered;  // a message of QoS 1 reached the broker
  };
  struct Will {
    std::string topic, payload;
  };

  // option: the option named in reports (--publish, --subscribe).
  MqttLink(MqttUrl url, const std::string& client_id, bool clean_session,
           std::optional<Will> will, Handlers handlers, MqttReports& reports,
           std::string option, std::chrono::milliseconds retry_every);
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // Connects when it is time to, and reads and writes for up to `wait`.
  void turn(std::chrono::milliseconds wait);
  bool connected() const { return state_ == State::connected; }
  // Handed to the library; the message's id, nothing when not connected
  // or refused.
  std::optional<int> publish(const std::string& topic, std::string_view payload, int qos,
                             bool retain);
  bool subscribe(const std::string& pattern, int qos);
  // Says goodbye to the broker: no will.
  void disconnect();
  // Messages handed to the library and not yet delivered.
  bool writing() const;

 private:
  enum class State { idle, connecting, connected, down, closed };
  static void on_connect(mosquitto*, void* self, int rc, int flags);
  static void on_disconnect(mosquitto*, void* self, int rc);
  static void on_publish(mosquitto*, void* self, int id);
  static void on_message(mosquitto*, void* self, const mosquitto_message* message);
  void went_down(const std::string& why);

  MqttUrl url_;
  Handlers handlers_;
  MqttReports& reports_;
  std::string option_;
  std::chrono::milliseconds retry_every_;
  mosquitto* handle_ = nullptr;
  State state_ = State::idle;
  bool ever_tried_ = false;
  bool down_said_ = false;
  std::chrono::steady_clock::time_point next_try_{};
};

}  // namespace waveloom
