// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqtt_subscriber.h"

#include <random>
#include <vector>

namespace waveloom {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> levels_of(std::string_view topic) {
  std::vector<std::string> levels;
  for (;;) {
    const std::size_t slash = topic.find('/');
    levels.emplace_back(topic.substr(0, slash));
    if (slash == std::string_view::npos)
      return levels;
    topic.remove_prefix(slash + 1);
  }
}

std::int64_t now_utc_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

MqttSubscriber::MqttSubscriber(MqttUrl url, std::string own_station,
                               RemoteStations& remote, Options options)
    : url_(std::move(url)),
      own_(std::move(own_station)),
      remote_(remote),
      options_(options) {
  thread_ = std::thread([this] { run(); });
}

MqttSubscriber::~MqttSubscriber() {
  stopping_ = true;
  thread_.join();
}

void MqttSubscriber::message(const std::string& topic, std::string_view payload) {
  const std::string head = url_.prefix + "/";
  if (topic.compare(0, head.size(), head) != 0)
    return;
  const std::vector<std::string> levels =
      levels_of(std::string_view(topic).substr(head.size()));
  if (levels.empty() || levels[0] == own_ || payload.empty())
    return;  // ours, or a retained message cleared
  bool kept = false;
  if (levels.size() == 2 && levels[1] == "status")
    kept = remote_.put_status(levels[0], payload, now_utc_us());
  else if (levels.size() == 4 && levels[1] == "chart")
    kept = remote_.put_part(levels[0], levels[2], levels[3], payload);
  else
    return;  // a topic of another kind
  if (!kept) {
    ++refused_;
    if (!refusal_said_) {
      refusal_said_ = true;
      std::string shown = topic.substr(0, 120);
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
          c = '?';
      reports_.say("waveloom-fax: --subscribe: passed over " + shown +
                   " (a name, size or form the gallery does not take); others like it "
                   "are passed over unsaid");
    }
  }
}

void MqttSubscriber::run() {
  std::random_device random;
  const std::string id =
      "waveloom-subscribe-" + own_ + "-" + std::to_string(random() % 1000000);
  MqttLink* self = nullptr;
  MqttLink link(url_, id, true, std::nullopt,
                {[&](bool) {
                   self->subscribe(url_.prefix + "/+/status", 1);
                   self->subscribe(url_.prefix + "/+/chart/+/+", 1);
                 },
                 [&](const std::string& topic, std::string_view payload) {
                   message(topic, payload);
                 },
                 nullptr},
                reports_, "--subscribe", options_.retry_every);
  self = &link;
  while (!stopping_)
    link.turn(50ms);
  link.disconnect();
}

}  // namespace waveloom
