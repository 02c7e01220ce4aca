// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_router.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "support/failure_of.h"
#include "support/fake_ports.h"

namespace waveloom {
namespace {

// Checks that a router picks a port by the number in the device name, counted from 1 along the
// list it was given, and passes write and close on to that port.
TEST(PortRouter, OpensTheNamedPortWithTheWholeDeviceString) {
  FakeSerialPort com1, com2;
  SerialPortRouter router({&com1, &com2});
  router.open("COM2:1200,N,8,1,CS1,DS1,CD1");
  router.write("X");
  EXPECT_EQ(com2.opened, "COM2:1200,N,8,1,CS1,DS1,CD1");
  EXPECT_EQ(com2.sent, "X");
  EXPECT_TRUE(com1.opened.empty());
  router.close();
  EXPECT_FALSE(com2.is_open());
}

TEST(PortRouter, AMissingBackendOrAnotherNameTimesOut) {
  FakeSerialPort com1;
  SerialPortRouter router({&com1, nullptr});
  // In turn: a null entry, a number past the list, another kind of port, a name without its colon,
  // and no name.
  for (const char* name : {"COM2:1200", "COM3:1200", "LPT1:", "COM1", ""}) {
    EXPECT_EQ(failure_of([&] { router.open(name); }), FailureCode::device_timeout)
        << name;
  }
  PrinterPortRouter printers({nullptr, nullptr});
  EXPECT_THROW(printers.open("LPT1:"), Failure);
}

}  // namespace
}  // namespace waveloom
