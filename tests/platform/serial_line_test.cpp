// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial_line.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "support/failure_of.h"

namespace waveloom {
namespace {

TEST(SerialLine, ReadsTheControllerLine) {
  SerialLine line = serial_line_of("COM2:1200,N,8,1,CS1,DS1,CD1");
  // The fields are port, speed, parity, data bits and stop bits, then the numbers given with CS,
  // DS and CD.
  EXPECT_EQ(line, (SerialLine{2, 1200, 'N', 8, 1, 1, 1, 1}));
}

TEST(SerialLine, EmptyFieldsKeepTheDefaults) {
  EXPECT_EQ(serial_line_of("COM1:"), SerialLine{});
  // The empty parity and stop bit fields stay N and 1. Letters may be in lower case, and CD may
  // come without CS and DS, which stay 0.
  EXPECT_EQ(serial_line_of("com1:9600,,7,,cd5"),
            (SerialLine{1, 9600, 'N', 7, 1, 0, 0, 5}));
}

TEST(SerialLine, RejectsWhatNoLineCanBe) {
  struct Case {
    const char* device_string;
    FailureCode code;
  };
  // A name that is not COM, a number and a colon is a bad file name; an error after the colon is
  // an illegal argument, as is CS without its number.
  for (Case c : {Case{"LPT1:", FailureCode::bad_file_name},
                 Case{"COM1", FailureCode::bad_file_name},
                 Case{"COM1:1200,X", FailureCode::illegal_function_argument},
                 Case{"COM1:1200,N,9", FailureCode::illegal_function_argument},
                 Case{"COM1:1200,N,8,3", FailureCode::illegal_function_argument},
                 Case{"COM1:fast", FailureCode::illegal_function_argument},
                 Case{"COM1:1200,N,8,1,XX1", FailureCode::illegal_function_argument},
                 Case{"COM1:1200,N,8,1,CS", FailureCode::illegal_function_argument}}) {
    EXPECT_EQ(failure_of([&] { serial_line_of(c.device_string); }), c.code)
        << c.device_string;
  }
}

}  // namespace
}  // namespace waveloom
