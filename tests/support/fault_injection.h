// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/printer_port.h"
#include "platform/serial_port.h"

namespace waveloom {

// One failure to inject: the call-th call of an operation ("files.write",
// "serial.read", "printer.open", ...) and the attempts - 1 calls of it that
// follow (the retries) fail with code. A failing file write may first put
// through its first `written` bytes, as a disk that fills up does.
struct Fault {
  std::string operation;
  int call = 1;
  FailureCode code = FailureCode::device_io_error;
  int attempts = 1;
  std::size_t written = 0;
};

// Counts every call of every operation and throws the planned failure.
class FaultPlan {
 public:
  explicit FaultPlan(std::optional<Fault> fault = {}) : fault_(std::move(fault)) {}

  // From now on calls are counted and may fail.
  void arm() { armed_ = true; }
  // Before each call of the operation: throws Failure when it is to fail.
  void call(const std::string& operation);
  // How often each operation was called.
  const std::map<std::string, int>& calls() const { return calls_; }
  int failures_thrown() const { return thrown_; }
  // What a failing write puts through first.
  std::size_t written_before_failure() const { return fault_ ? fault_->written : 0; }
  // True once after each failure thrown.
  bool take_strike() { return std::exchange(strike_, false); }

 private:
  std::optional<Fault> fault_;
  std::map<std::string, int> calls_;
  int thrown_ = 0;
  bool strike_ = false;
  bool armed_ = false;
};

// The wrappers: each call is counted by the plan and then passed on.
class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem(FileSystem& files, FaultPlan& plan) : files_(files), plan_(plan) {}
  bool exists(const Bytes& name) override;
  std::int64_t length(const Bytes& name) override;
  void remove(const Bytes& name) override;
  std::vector<Bytes> list(const Bytes& pattern) override;
  FileHandle create(const Bytes& name) override;
  void write(FileHandle file, const Bytes& bytes) override;
  FileHandle open_for_reading(const Bytes& name,
                              FileReading reading = FileReading::text) override;
  Bytes read(FileHandle file, std::int64_t count) override;
  bool at_end(FileHandle file) override;
  void close(FileHandle file) override;
  void close_all() override;
  void replace_whole(const Bytes& name, const Bytes& content) override;

 private:
  FileSystem& files_;
  FaultPlan& plan_;
};

class FaultySerialPort : public SerialPort {
 public:
  FaultySerialPort(SerialPort& port, FaultPlan& plan) : port_(port), plan_(plan) {}
  void open(const Bytes& device_string) override;
  bool is_open() const override { return port_.is_open(); }
  void write(const Bytes& bytes) override;
  std::int64_t bytes_waiting() override;
  Bytes read(std::int64_t count) override;
  void close() override;

 private:
  SerialPort& port_;
  FaultPlan& plan_;
};

class FaultyPrinterPort : public PrinterPort {
 public:
  FaultyPrinterPort(PrinterPort& port, FaultPlan& plan) : port_(port), plan_(plan) {}
  void open(const Bytes& device_string) override;
  bool is_open() const override { return port_.is_open(); }
  void write(const Bytes& bytes) override;
  void close() override;

 private:
  PrinterPort& port_;
  FaultPlan& plan_;
};

// The keyboard of a run with faults: the plan counts calls from the first key
// taken on (start-up is not counted). At each failure reported the person
// presses Esc (escape on) or types nothing until the retry.
class FaultKeyboard : public Keyboard {
 public:
  FaultKeyboard(Keyboard& keys, FaultPlan& plan, bool escape)
      : keys_(keys), plan_(plan), escape_(escape) {}
  Bytes poll() override;

 private:
  Keyboard& keys_;
  FaultPlan& plan_;
  bool escape_;
};

}  // namespace waveloom
