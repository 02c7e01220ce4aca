// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/bytes.h"

namespace waveloom {

// The line a serial device string such as "COM1:1200,N,8,1,CS1,DS1,CD1"
// asks for. Empty fields keep the values below.
struct SerialLine {
  int port = 1;
  int speed = 1200;
  char parity = 'N';  // 'N', 'E' or 'O'
  int data_bits = 8;
  int stop_bits = 1;
  // How long clear-to-send, data-set-ready and carrier-detect may stay off,
  // in milliseconds; 0: the line is not checked.
  int clear_to_send_ms = 0;
  int data_set_ready_ms = 0;
  int carrier_detect_ms = 0;

  bool operator==(const SerialLine&) const = default;
};

// Fails with 64 for a name other than "COMn:" and with 5 for a setting the
// line cannot take.
SerialLine serial_line_of(const Bytes& device_string);

}  // namespace waveloom
