// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace waveloom {

// A client connection to a server on the loopback, for the tests of the
// gallery.
class Connection {
 public:
  explicit Connection(int port, int receive_buffer = 0);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes);
  // Sends all of it, or stops where the other side stops taking it.
  bool push(const std::string& bytes);
  // What arrives until the other side closes, `until` shows up, or time is up.
  std::string read(std::chrono::milliseconds time, const std::string& until = {});
  bool closed() const { return closed_; }

 private:
  int socket_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

// One GET on a connection of its own, the whole answer.
std::string get(int port, const std::string& target, const std::string& headers = {});
// The body of an answer.
std::string body_of(const std::string& answer);

}  // namespace waveloom
