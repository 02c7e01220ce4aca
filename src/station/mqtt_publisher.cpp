// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqtt_publisher.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "station/archive_index.h"
#include "station/json_text.h"

namespace waveloom {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t most_clearing = 1024;

}  // namespace

// The publisher's thread's own state.
struct MqttPublisher::Work {
  enum class State { waiting, handed, done };
  struct Chart {
    std::string stem;
    State state = State::waiting;
    std::set<int> ids;  // handed and not yet acknowledged
  };

  MqttPublisher& owner;
  std::string topic;  // PREFIX/STATION/
  std::deque<Chart> window;
  std::deque<std::string> clearing;  // charts gone from the window
  std::uint64_t published_seen = 0;
  bool status_due = true;
  Clock::time_point next_status{};
  bool loss_said = false;

  explicit Work(MqttPublisher& o)
      : owner(o), topic(o.url_.prefix + "/" + o.station_ + "/") {}

  std::optional<std::string> read(const std::string& name) const {
    std::error_code error;
    const std::filesystem::path path = *owner.archive_ / name;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > owner.options_.most_file)
      return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.is_open() || in.bad())
      return std::nullopt;
    return text.str();
  }

  // The archive's newest charts, sent at the first connection.
  void fill_from_archive() {
    if (!owner.archive_)
      return;
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator at(*owner.archive_, error), end;
         !error && at != end; at.increment(error))
      if (const std::string name = at->path().filename().string(); chart_png_name(name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    const std::size_t from =
        names.size() > owner.options_.window ? names.size() - owner.options_.window : 0;
    for (std::size_t i = from; i < names.size(); ++i)
      window.push_back({names[i].substr(0, names[i].size() - 4), State::waiting, {}});
  }

  void take_published() {
    for (const std::string& png : owner.snapshot_.published_since(published_seen)) {
      if (!chart_png_name(png) || !owner.archive_)
        continue;
      window.push_back({png.substr(0, png.size() - 4), State::waiting, {}});
      if (window.size() <= owner.options_.window)
        continue;
      Chart& oldest = window.front();
      if (oldest.state == State::done) {
        if (clearing.size() < most_clearing)
          clearing.push_back(oldest.stem);
      } else if (!loss_said) {
        loss_said = true;
        owner.reports_.say("waveloom-fax: --publish: more charts came than the " +
                           std::to_string(owner.options_.window) +
                           " kept for the broker while it was away; the oldest stay in "
                           "the archive unsent");
      }
      window.pop_front();
    }
  }

  void connected(bool session_present) {
    // What was handed and not acknowledged goes again; after a broker that
    // kept nothing, everything it should hold.
    for (Chart& chart : window)
      if (chart.state == State::handed || !session_present) {
        chart.state = State::waiting;
        chart.ids.clear();
      }
    status_due = true;
    loss_said = false;
  }

  void delivered(int id) {
    for (Chart& chart : window)
      if (chart.state == State::handed && chart.ids.erase(id) && chart.ids.empty()) {
        chart.state = State::done;
        return;
      }
  }

  void send_status(MqttLink& link) {
    GallerySnapshot::Reader fresh;
    const std::string status = owner.snapshot_.changes_for(fresh, 0ms, 0).status_json;
    const std::string payload = status.size() > 2
                                    ? "{\"online\": true, " + status.substr(1)
                                    : std::string("{\"online\": true}");
    if (link.publish(topic + "status", payload, 0, true)) {
      status_due = false;
      next_status = Clock::now() + owner.options_.status_every;
    }
  }

  // Hands the waiting charts to the library, a few at a time, oldest first.
  void send_charts(MqttLink& link) {
    auto handed = static_cast<std::size_t>(
        std::count_if(window.begin(), window.end(),
                      [](const Chart& c) { return c.state == State::handed; }));
    for (Chart& chart : window) {
      if (handed >= owner.options_.in_flight)
        break;
      if (chart.state != State::waiting)
        continue;
      const auto png = read(chart.stem + ".png");
      const auto record = read(chart.stem + ".json");
      if (!png || !record) {
        chart.state = State::done;  // gone from the archive since
        continue;
      }
      const auto thumb = read(chart.stem + "-thumb.png");
      const std::string base = topic + "chart/" + chart.stem + "/";
      std::vector<std::optional<int>> ids = {link.publish(base + "png", *png, 1, true)};
      if (thumb)
        ids.push_back(link.publish(base + "thumb", *thumb, 1, true));
      ids.push_back(link.publish(base + "record", *record, 1, true));
      if (json_object_text(*record))
        ids.push_back(link.publish(
            topic + "last",
            "{\"chart\": " + json_string(chart.stem) + ", \"record\": " + *record + "}",
            1, true));
      chart.ids.clear();
      for (const auto& id : ids)
        if (id)
          chart.ids.insert(*id);
      if (chart.ids.size() != ids.size())
        return;  // the connection went; the chart goes again with it
      chart.state = State::handed;
      ++handed;
    }
  }

  void send_clearing(MqttLink& link) {
    for (int i = 0; i < 16 && !clearing.empty(); ++i) {
      const std::string base = topic + "chart/" + clearing.front() + "/";
      for (const char* part : {"png", "thumb", "record"})
        if (!link.publish(base + part, "", 1, true))
          return;
      clearing.pop_front();
    }
  }

  bool sending() const {
    return std::any_of(window.begin(), window.end(),
                       [](const Chart& c) { return c.state != State::done; });
  }
};

MqttPublisher::MqttPublisher(MqttUrl url, std::string station, GallerySnapshot& snapshot,
                             std::optional<std::filesystem::path> archive,
                             Options options)
    : url_(std::move(url)),
      station_(std::move(station)),
      snapshot_(snapshot),
      archive_(std::move(archive)),
      options_(options) {
  thread_ = std::thread([this] { run(); });
}

MqttPublisher::~MqttPublisher() {
  stopping_ = true;
  thread_.join();
}

void MqttPublisher::run() {
  Work work(*this);
  MqttLink link(url_, "waveloom-publish-" + station_, false,
                MqttLink::Will{work.topic + "status", "{\"online\": false}"},
                {[&](bool present) { work.connected(present); }, nullptr,
                 [&](int id) { work.delivered(id); }},
                reports_, "--publish", options_.retry_every);
  work.fill_from_archive();
  const auto step = [&] {
    work.take_published();
    if (link.connected()) {
      if (work.status_due || Clock::now() >= work.next_status)
        work.send_status(link);
      work.send_charts(link);
      work.send_clearing(link);
    }
    link.turn(50ms);
  };
  while (!stopping_)
    step();
  // What the archive published last goes too, while the broker takes it.
  const auto deadline = Clock::now() + options_.end_wait;
  work.take_published();
  while (link.connected() && work.sending() && Clock::now() < deadline)
    step();
  link.publish(work.topic + "status", "{\"online\": false}", 1, true);
  link.disconnect();
}

}  // namespace waveloom
