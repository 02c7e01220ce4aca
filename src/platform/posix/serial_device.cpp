// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/serial_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/failure.h"
#include "platform/posix/os_errors.h"

namespace waveloom {

namespace {

// Opens a serial device, sets its line parameters through termios and waits for modem lines to
// come on. open_serial_device() hands the new descriptor to configure() and closes it again if
// that throws, so the caller owns a descriptor only on success. require_modem_lines() is a
// separate step on an open descriptor and leaves closing it to the caller. Errors from the OS and
// unsupported speeds both end as a Failure.
speed_t speed_code(int speed) {
  switch (speed) {
    case 75:
      return B75;
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      throw Failure{FailureCode::illegal_function_argument};
  }
}

// Any count other than 5, 6 or 7 gives 8 data bits; nothing is rejected here.
tcflag_t size_bits(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// All changes are made to a copy of the settings and applied by one tcsetattr() call near the end,
// so an unsupported speed throws before the device is altered.
void configure(int device, const SerialLine& line) {
  termios settings{};
  if (::tcgetattr(device, &settings) != 0) {
    // Not a terminal: there is no line to set up.
    throw Failure{errno == ENOTTY ? FailureCode::device_unavailable
                                  : failure_code_of_errno(errno)};
  }
  ::cfmakeraw(&settings);
  // The modem lines are checked here, not by the driver, so carrier loss
  // must not hang the line up.
  settings.c_cflag |= CLOCAL | CREAD;
  // The size is a field of several bits and cfmakeraw() has set it to CS8. Without clearing it
  // first, adding CS7 on Linux would still leave CS8.
  settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  settings.c_cflag |= size_bits(line.data_bits);
  if (line.stop_bits == 2) {
    settings.c_cflag |= CSTOPB;
  }
  if (line.parity != 'N') {
    // PARENB alone means even parity, so every letter other than 'N' and 'O' gives even.
    settings.c_cflag |= line.parity == 'O' ? PARENB | PARODD : PARENB;
  }
  // cfmakeraw() clears IXON but not the other two. With any of them on, the driver could act on or
  // send XON and XOFF bytes amid the data.
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  speed_t speed = speed_code(line.speed);
  // The flush comes after the new settings are in force, so input received under the old ones is
  // dropped too.
  if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
      ::tcsetattr(device, TCSANOW, &settings) != 0 || ::tcflush(device, TCIFLUSH) != 0) {
    throw Failure{failure_code_of_errno(errno)};
  }
}

// Whether a modem line is on, waiting up to limit_ms for it.
bool line_comes_on(int device, int line_bit, int limit_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    int status = 0;
    if (::ioctl(device, TIOCMGET, &status) != 0) {
      if (errno == ENOTTY || errno == EINVAL) {
        return true;
      }
      if (errno != EINTR) {
        throw Failure{failure_code_of_errno(errno)};
      }
    } else if (status & line_bit) {
      return true;
    }
    // Tested after the line, so the line is looked at once even if the limit has already run out.
    // An interrupted ioctl() also comes here and is tried again.
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int open_serial_device(const std::string& path, const SerialLine& line) {
  int device;
  do {
    // O_NONBLOCK keeps open() from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming the controlling terminal of the process.
    device = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (device < 0 && errno == EINTR);
  if (device < 0) {
    // A port missing from the machine is reported like a silent line.
    bool missing = errno == ENOENT || errno == ENXIO || errno == ENODEV;
    throw Failure{missing ? FailureCode::device_timeout : failure_code_of_errno(errno)};
  }
  try {
    configure(device, line);
  } catch (const Failure&) {
    ::close(device);
    throw;
  }
  return device;
}

void require_modem_lines(int device, const SerialLine& line) {
  struct Requirement {
    int line_bit;
    int limit_ms;
  };
  // The lines are waited for one after another, each with its own deadline. With 1000 ms for CTS
  // and 500 ms for DSR, a DSR that stays off is reported after about 1500 ms at worst. A limit of
  // 0 skips the line.
  for (Requirement required : {Requirement{TIOCM_CTS, line.clear_to_send_ms},
                               Requirement{TIOCM_DSR, line.data_set_ready_ms},
                               Requirement{TIOCM_CD, line.carrier_detect_ms}}) {
    if (required.limit_ms > 0 &&
        !line_comes_on(device, required.line_bit, required.limit_ms)) {
      throw Failure{FailureCode::device_timeout};
    }
  }
}

}  // namespace waveloom
