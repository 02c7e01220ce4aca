// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_ports.h"

#include "platform/failure.h"

namespace waveloom {

// Failures are scripted by a counter or queue that the test sets, and each one is used up before
// it is thrown, so repeated calls get through in the end.
void FakeSerialPort::open(const Bytes& device_string) {
  if (timeouts > 0) {
    --timeouts;
    throw Failure{FailureCode::device_timeout};
  }
  opened = device_string;
  open_ = true;
}

void FakeSerialPort::write(const Bytes& bytes) {
  if (!open_)
    throw Failure{FailureCode::bad_file_mode};
  if (!write_faults.empty()) {
    const FailureCode code = write_faults.front();
    write_faults.pop_front();
    throw Failure{code};
  }
  sent += bytes;
}

Bytes FakeSerialPort::read(std::int64_t count) {
  // substr clips the count: asking for 10 with 3 waiting takes those 3.
  Bytes taken = arriving.substr(0, static_cast<std::size_t>(count));
  arriving.erase(0, taken.size());
  return taken;
}

void FakePrinterPort::write(const Bytes& bytes) {
  if (!open_)
    throw Failure{FailureCode::bad_file_mode};
  if (offline_writes > 0) {
    --offline_writes;
    throw Failure{FailureCode::out_of_paper};
  }
  // Runs before the entry is stored, so lines does not hold this write yet.
  if (on_write)
    on_write(bytes);
  lines.push_back(bytes);
}

}  // namespace waveloom
