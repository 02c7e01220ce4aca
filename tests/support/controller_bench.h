// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/bytes.h"

namespace waveloom {

// A software controller on a hand-driven clock, with its port open.
template <typename Port>
struct ControllerBench {
  using Maker = std::function<std::unique_ptr<Port>(std::function<std::int64_t()>)>;

  explicit ControllerBench(const Maker& make) : port(make([this] { return now; })) {
    port->open("COM1:1200,N,8,1,CS1,DS1,CD1");
  }
  void send(const Bytes& command) { port->write(command + "\r"); }
  // Everything due by now, however many reads it takes: at full speed the
  // line keeps only so much ahead of the reader.
  Bytes take() {
    Bytes got;
    while (const std::int64_t waiting = port->bytes_waiting())
      got += port->read(waiting);
    return got;
  }
  // Lets time run until nothing more is due to arrive.
  Bytes take_all() {
    Bytes got = take();
    while (const auto at = port->next_event_us()) {
      now = std::max(now, *at);
      got += take();
    }
    return got;
  }

  std::int64_t now = 0;
  std::unique_ptr<Port> port;
};

}  // namespace waveloom
