// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/simulator_on_pty.h"

#include "support/headless_run.h"

namespace waveloom {

SimulatorOnPty::SimulatorOnPty(const std::string& options)
    : link_(fresh_directory() / "ttyPK232"),
      controller_(make_simulated_serial_port(options, [this] { return now_us(); })) {
  controller_->keep_data_sent();
  controller_->open("COM1:1200,N,8,1,CS1,DS1,CD1");
  bring_up_line();
  thread_ = std::thread([this] { serve(); });
}

SimulatorOnPty::~SimulatorOnPty() {
  stop();
  std::filesystem::remove_all(link_.parent_path());
}

void SimulatorOnPty::hang_up_after(std::size_t picture_bytes, int away_ms) {
  away_ms_ = away_ms;
  hang_up_after_ = picture_bytes;
}

void SimulatorOnPty::stop() {
  running_ = false;
  if (thread_.joinable())
    thread_.join();
}

std::int64_t SimulatorOnPty::now_us() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now() - start_)
      .count();
}

void SimulatorOnPty::bring_up_line() {
  line_ = std::make_unique<PseudoTerminal>();
  std::filesystem::remove(link_);
  std::filesystem::create_symlink(line_->slave_path(), link_);
}

void SimulatorOnPty::serve() {
  Bytes outgoing;
  while (running_) {
    const Bytes from_program = line_->read(5);
    received_ += from_program;
    if (!from_program.empty())
      controller_->write(from_program);
    const Bytes taken = controller_->read(controller_->bytes_waiting());
    taken_ += taken.size();
    outgoing += taken;
    // A little at a time, so that a hang-up falls where it was asked for.
    const std::size_t piece = std::min<std::size_t>(outgoing.size(), 256);
    // The answers come ahead of the picture: what is not picture data.
    const std::size_t answers = taken_ - controller_->data_sent().size();
    const std::size_t hang_up_after = hang_up_after_;
    if (hang_up_after > 0 && forwarded_ + piece >= hang_up_after + answers) {
      hang_up_after_ = 0;
      // The piece on the wire when the line goes is lost with it.
      outgoing.erase(0, piece);
      line_.reset();
      std::filesystem::remove(link_);
      std::this_thread::sleep_for(std::chrono::milliseconds(away_ms_));
      bring_up_line();
    } else if (piece > 0) {
      line_->write(outgoing.substr(0, piece));
      outgoing.erase(0, piece);
      forwarded_ += piece;
    }
  }
}

}  // namespace waveloom
