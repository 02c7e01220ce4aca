// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqtt_link.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace waveloom {
namespace {

// A connection that has not answered in this long is given up and tried
// again.
constexpr std::chrono::seconds connect_deadline{10};

// MOSQ_ERR_ERRNO only says that the cause is in errno, so this must be called before anything else
// can change errno.
std::string reason_of(int rc) {
  return rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
}

}  // namespace

void MqttReports::say(std::string line) {
  const std::lock_guard guard(lock_);
  // Once 64 lines wait, new ones are dropped, so the list stays bounded if hand_on() is not
  // called.
  if (lines_.size() < 64)
    lines_.push_back(std::move(line));
}

void MqttReports::hand_on(std::ostream& out) {
  // The lines are swapped out under the lock and written after it is released, so a slow stream
  // does not hold up say().
  std::vector<std::string> lines;
  {
    const std::lock_guard guard(lock_);
    lines.swap(lines_);
  }
  for (const std::string& line : lines)
    out << line << '\n';
}

MqttLink::MqttLink(MqttUrl url, const std::string& client_id, bool clean_session,
                   std::optional<Will> will, Handlers handlers, MqttReports& reports,
                   std::string option, std::chrono::milliseconds retry_every)
    : url_(std::move(url)),
      handlers_(std::move(handlers)),
      reports_(reports),
      option_(std::move(option)),
      retry_every_(retry_every) {
  static std::once_flag library;
  // The library's set-up is global to the process, so it is done once however many links are made.
  std::call_once(library, [] { mosquitto_lib_init(); });
  // The library keeps this pointer and gives it to each callback, so the link must stay at the
  // same address while the handle lives.
  handle_ = mosquitto_new(client_id.c_str(), clean_session, this);
  if (!handle_)
    throw std::runtime_error(option_ +
                             ": cannot make an MQTT client: " + std::strerror(errno));
  mosquitto_int_option(handle_, MOSQ_OPT_TCP_NODELAY, 1);
  // The will is set before any connection, as it travels in the connect message. It is sent at QoS
  // 1 and retained.
  if (will)
    mosquitto_will_set(handle_, will->topic.c_str(),
                       static_cast<int>(will->payload.size()), will->payload.data(), 1,
                       true);
  mosquitto_connect_with_flags_callback_set(handle_, on_connect);
  mosquitto_disconnect_callback_set(handle_, on_disconnect);
  mosquitto_publish_callback_set(handle_, on_publish);
  mosquitto_message_callback_set(handle_, on_message);
}

MqttLink::~MqttLink() {
  mosquitto_destroy(handle_);
}

// Sets the time of the next try and reports the outage, but only the first time: down_said_ stays
// set through failed retries until on_connect() succeeds, so a long outage gives one line and not
// one per try.
void MqttLink::went_down(const std::string& why) {
  state_ = State::down;
  next_try_ = std::chrono::steady_clock::now() + retry_every_;
  if (down_said_)
    return;
  down_said_ = true;
  const auto seconds = std::chrono::duration<double>(retry_every_).count();
  char every[32];
  std::snprintf(every, sizeof every, "%g", seconds);
  reports_.say("waveloom-fax: " + option_ + ": the broker at " + url_.host + ":" +
               std::to_string(url_.port) + " cannot be reached (" + why +
               "); trying again every " + every + " s");
}

void MqttLink::on_connect(mosquitto*, void* self, int rc, int flags) {
  auto& link = *static_cast<MqttLink*>(self);
  if (rc != 0)
    return link.went_down(mosquitto_connack_string(rc));
  // Set before the handler runs, so that the handler can already subscribe and publish, which both
  // refuse in any other state.
  link.state_ = State::connected;
  if (link.down_said_) {
    link.down_said_ = false;
    link.reports_.say("waveloom-fax: " + link.option_ + ": the broker at " +
                      link.url_.host + ":" + std::to_string(link.url_.port) + " is back");
  }
  if (link.handlers_.connected)
    link.handlers_.connected((flags & 1) != 0);
}

void MqttLink::on_disconnect(mosquitto*, void* self, int rc) {
  auto& link = *static_cast<MqttLink*>(self);
  // After disconnect() the state is closed and must stay so; when it is already down, the retry
  // time and the reason given stand.
  if (link.state_ == State::connecting || link.state_ == State::connected)
    link.went_down(rc == 0 ? "disconnected" : mosquitto_strerror(rc));
}

void MqttLink::on_publish(mosquitto*, void* self, int id) {
  auto& link = *static_cast<MqttLink*>(self);
  if (link.handlers_.delivered)
    link.handlers_.delivered(id);
}

void MqttLink::on_message(mosquitto*, void* self, const mosquitto_message* message) {
  auto& link = *static_cast<MqttLink*>(self);
  if (link.handlers_.message && message->topic)
    link.handlers_.message(
        message->topic,
        std::string_view(static_cast<const char*>(message->payload),
                         static_cast<std::size_t>(std::max(message->payloadlen, 0))));
}

// One step of the link, to be called again and again: it starts a connection when one is due,
// gives up one that takes too long, and otherwise lets the library read, write and run the
// callbacks above, on the caller's thread.
void MqttLink::turn(std::chrono::milliseconds wait) {
  if (state_ == State::closed)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (state_ == State::idle || (state_ == State::down && now >= next_try_)) {
    ever_tried_ = true;
    const int rc = mosquitto_connect_async(handle_, url_.host.c_str(), url_.port, 30);
    if (rc != MOSQ_ERR_SUCCESS) {
      went_down(reason_of(rc));
    } else {
      state_ = State::connecting;
      // While connecting, next_try_ is the deadline for an answer; while down, it is the time of
      // the next try.
      next_try_ = now + connect_deadline;
    }
  }
  if (state_ == State::connecting && now >= next_try_)
    went_down("no answer");
  if (state_ == State::down) {
    // Waits here, as there is no connection to wait on, but no longer than until the next try.
    // With a wait of 100 ms and 5 s to go it sleeps 100 ms.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(wait, next_try_ - now));
    return;
  }
  const int rc = mosquitto_loop(handle_, static_cast<int>(wait.count()), 1);
  // A callback run inside the loop may have called went_down() already, with a better reason than
  // this return code.
  if (rc != MOSQ_ERR_SUCCESS && state_ != State::down)
    went_down(reason_of(rc));
}

// Nothing is queued here while the link is not connected: the caller gets nullopt and must keep
// the message itself. The id returned is the one on_publish() later hands to the delivered
// handler.
std::optional<int> MqttLink::publish(const std::string& topic, std::string_view payload,
                                     int qos, bool retain) {
  if (state_ != State::connected)
    return std::nullopt;
  int id = 0;
  const int rc =
      mosquitto_publish(handle_, &id, topic.c_str(), static_cast<int>(payload.size()),
                        payload.data(), qos, retain);
  if (rc != MOSQ_ERR_SUCCESS)
    return std::nullopt;
  return id;
}

bool MqttLink::subscribe(const std::string& pattern, int qos) {
  // True means that the request was passed to the library, not that the broker has granted it.
  return state_ == State::connected &&
         mosquitto_subscribe(handle_, nullptr, pattern.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

void MqttLink::disconnect() {
  const bool was_connected = state_ == State::connected;
  // Closed before the goodbye, so that on_disconnect() does not take it for a lost connection and
  // plan a retry. turn() does nothing from here on.
  state_ = State::closed;
  if (!was_connected || mosquitto_disconnect(handle_) != MOSQ_ERR_SUCCESS)
    return;
  // Until the goodbye is out: the loop ends once the connection is.
  for (int i = 0; i < 20 && mosquitto_loop(handle_, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
  }
}

bool MqttLink::writing() const {
  return mosquitto_want_write(handle_);
}

}  // namespace waveloom
