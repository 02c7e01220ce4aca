// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace waveloom {

using namespace std::chrono_literals;

// A small blocking TCP client for the loopback. The constructor does not throw when connecting
// fails, so callers ask connected(). Whatever arrives gathers in received_ across reads, and get()
// builds a whole request and answer on top.
Connection::Connection(int port, int receive_buffer) {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Set before connecting, because TCP settles its window scaling in the handshake.
  if (receive_buffer > 0)
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ =
      ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

Connection::~Connection() {
  ::close(socket_);
}

void Connection::send(const std::string& bytes) {
  ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool Connection::push(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    // One send may take only part, so at moves on by what was taken. MSG_NOSIGNAL gives an error
    // instead of a SIGPIPE that would end the test process.
    const ssize_t put =
        ::send(socket_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (put <= 0)
      return false;
    at += static_cast<std::size_t>(put);
  }
  return true;
}

// Returns everything received so far, not just what is new, so an until that came earlier ends the
// call at once.
std::string Connection::read(std::chrono::milliseconds time, const std::string& until) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end &&
         (until.empty() || received_.find(until) == std::string::npos)) {
    pollfd wanted{socket_, POLLIN, 0};
    // Waiting 20 ms at a time lets the loop check the deadline while the server is silent.
    if (::poll(&wanted, 1, 20) <= 0)
      continue;
    char buffer[65536];
    const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      closed_ = true;
      break;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
  }
  return received_;
}

std::string get(int port, const std::string& target, const std::string& headers) {
  Connection connection(port);
  // Each line in headers must bring its own \r\n.
  connection.send("GET " + target + " HTTP/1.1\r\nHost: x\r\n" + headers +
                  "Connection: close\r\n\r\n");
  return connection.read(3s);
}

std::string body_of(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

}  // namespace waveloom
