#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/posix/pseudo_terminal.h"
#include "simulator/simulated_serial_port.h"
#include "support/controller_bytes.h"
#include "support/headless_run.h"

namespace waveloom {
namespace {

using ::testing::StartsWith;

// The simulator on one side of a pseudo-terminal, as waveloom-sim --pty runs
// it, writing down every byte the program sends it.
class SimulatorOnPty {
 public:
  explicit SimulatorOnPty(const std::string& options)
      : controller_(make_simulated_serial_port(options, [this] { return now_us(); })) {
    controller_->open("COM1:1200,N,8,1,CS1,DS1,CD1");
    thread_ = std::thread([this] { serve(); });
  }
  ~SimulatorOnPty() { stop(); }

  const std::string& path() const { return line_.slave_path(); }
  // Ends the simulator; what it saw may be read from then on.
  void stop() {
    running_ = false;
    if (thread_.joinable())
      thread_.join();
  }
  const Bytes& received() const { return received_; }
  const SimulatedSerialPort& controller() const { return *controller_; }

 private:
  std::int64_t now_us() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start_)
        .count();
  }
  void serve() {
    while (running_) {
      const Bytes from_program = line_.read(5);
      received_ += from_program;
      if (!from_program.empty())
        controller_->write(from_program);
      const Bytes to_program = controller_->read(controller_->bytes_waiting());
      if (!to_program.empty())
        line_.write(to_program);
    }
  }

  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  PseudoTerminal line_;
  std::unique_ptr<SimulatedSerialPort> controller_;
  Bytes received_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

TEST(SetUpOverAPseudoTerminal, TheControllerGetsTheExactBytesAndBeginsAPicture) {
  SimulatorOnPty simulator("lines=2,baud=0");
  const HeadlessRun run =
      run_headless(R"(F2 F7 "N")", {"--com1=" + simulator.path(), "--clock=real",
                                    "--count-us=10", "--idle-exit=0.5", "--max-time=60"});
  simulator.stop();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(simulator.received(), wake_up + default_set_up + "FAX\rLOCK\rTRANS\r");
  EXPECT_EQ(run.serial_log, simulator.received());
  EXPECT_TRUE(simulator.controller().transparent());
  EXPECT_TRUE(simulator.controller().locked());
  EXPECT_THAT(simulator.controller().data_sent(), StartsWith("\x1b\x41\x08\x0a\x1b*"));
}

}  // namespace
}  // namespace waveloom
