/*
 * Drives the simulated controller through its serial port and compares its answers byte for byte.
 * Bench joins the port to a clock that is only a field: the port reads it through a callback, so
 * bytes fall due when a test moves that field, not as real time passes. Commands go in with a
 * carriage return, and answers are either read as far as they are due or drained by stepping the
 * clock from event to event.
 */
#include "simulator/simulated_serial_port.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/failure.h"

namespace waveloom {
namespace {

const Bytes com1 = "COM1:1200,N,8,1,CS1,DS1,CD1";

// A simulator on a hand-driven clock, with the port open.
struct Bench {
  explicit Bench(const std::string& options)
      : port(make_simulated_serial_port(options, [this] { return now; })) {
    port->open(com1);
  }
  void send(const Bytes& command) { port->write(command + "\r"); }
  Bytes take() { return port->read(port->bytes_waiting()); }
  // Lets time run until nothing more is due to arrive.
  Bytes take_all() {
    Bytes got = take();
    while (const auto at = port->next_event_us()) {
      // An event can already be overdue, and the clock must not run backwards.
      now = std::max(now, *at);
      got += take();
    }
    return got;
  }
  void set_up(const Bytes& prtype, const Bytes& graphics) {
    port->write("\r\x03\x03\x03");
    for (const Bytes& command :
         {Bytes("FAX"), Bytes("ECHO OFF"), "PRTYPE" + prtype, "GRAPHICS" + graphics}) {
      send(command);
    }
    take_all();
  }

  // Declared ahead of port, so it is set before the port is made with a clock that reads it.
  std::int64_t now = 0;
  std::unique_ptr<SimulatedSerialPort> port;
};

int failure_code(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.code;
  }
  // Zero stands for "no failure", which the tests below rely on.
  return 0;
}

TEST(SimulatedSerialPort, OpensOnlyACommPortWithTheModemLinesOn) {
  std::int64_t now = 0;
  auto clock = [&] { return now; };
  EXPECT_EQ(failure_code([&] { make_simulated_serial_port("off", clock)->open(com1); }),
            device_timeout);
  EXPECT_NE(failure_code([&] { make_simulated_serial_port("", clock)->open("LPT1:"); }),
            0);
  auto port = make_simulated_serial_port("", clock);
  port->open(com1);
  EXPECT_TRUE(port->is_open());
  port->close();
  EXPECT_FALSE(port->is_open());
}

TEST(SimulatedSerialPort, AnswersEveryCommandWithAPrompt) {
  Bench bench("baud=0");
  bench.port->write("\r");
  EXPECT_EQ(bench.take(), "\r\ncmd:");
  bench.send("XYZZY");  // echoed while ECHO is on
  EXPECT_EQ(bench.take(), "XYZZY\r\n?bad\r\ncmd:");
  bench.send("ECHO OFF");
  bench.take();
  // Three commands in one write give three prompts: the line feed after the first return adds
  // none, and PRTYPE takes its value without a space.
  bench.port->write("FULLDUP ON\r\nPRTYPE-2\rASPECT .5\r");
  EXPECT_EQ(bench.take(), "\r\ncmd:\r\ncmd:\r\ncmd:");
  EXPECT_TRUE(bench.port->switched_on("FULLDUP"));
  EXPECT_FALSE(bench.port->switched_on("ECHO"));
  EXPECT_EQ(bench.port->settings().prtype, -2);
  EXPECT_EQ(bench.port->settings().aspect, 0.5f);
}

}  // namespace
}  // namespace waveloom
