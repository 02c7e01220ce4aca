// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fault_injection.h"

#include "platform/failure.h"

namespace waveloom {

// Puts planned failures in front of a file system and ports. Each wrapper method first names its
// operation to the shared FaultPlan, which either throws or lets the call go on to the wrapped
// object. Nothing is counted until FaultKeyboard arms the plan at the first key. A throw also
// leaves a strike, which the next poll takes in order to answer for the person, so keyboard and
// wrappers must share one plan.
void FaultPlan::call(const std::string& operation) {
  if (!armed_)
    return;
  const int call = ++calls_[operation];
  // Calls are counted per operation, failed ones included: with call 3 and attempts 2, calls 3 and
  // 4 fail and call 5 goes through.
  if (fault_ && fault_->operation == operation && call >= fault_->call &&
      call < fault_->call + fault_->attempts) {
    ++thrown_;
    strike_ = true;
    throw Failure{fault_->code};
  }
}

Bytes FaultKeyboard::poll() {
  // The poll right after a failure is the error trap's: the person either
  // gives up or waits for the retry, typing nothing meanwhile.
  if (plan_.take_strike())
    return escape_ ? "\x1b" : "";
  // An empty answer means no key and does not arm the plan.
  Bytes key = keys_.poll();
  if (!key.empty())
    plan_.arm();
  return key;
}

bool FaultyFileSystem::exists(const Bytes& name) {
  plan_.call("files.exists");
  return files_.exists(name);
}
std::int64_t FaultyFileSystem::length(const Bytes& name) {
  plan_.call("files.length");
  return files_.length(name);
}
void FaultyFileSystem::remove(const Bytes& name) {
  plan_.call("files.remove");
  files_.remove(name);
}
std::vector<Bytes> FaultyFileSystem::list(const Bytes& pattern) {
  plan_.call("files.list");
  return files_.list(pattern);
}
FileHandle FaultyFileSystem::create(const Bytes& name) {
  plan_.call("files.create");
  return files_.create(name);
}
void FaultyFileSystem::write(FileHandle file, const Bytes& bytes) {
  try {
    plan_.call("files.write");
  } catch (const Failure&) {
    // The part goes straight to files_, so it is not counted as another call. With written at 100,
    // a 512-byte write leaves 100 bytes behind; a shorter one goes through whole and still reports
    // the failure.
    if (const std::size_t written = plan_.written_before_failure())
      files_.write(file, bytes.substr(0, written));
    throw;
  }
  files_.write(file, bytes);
}
FileHandle FaultyFileSystem::open_for_reading(const Bytes& name, FileReading reading) {
  plan_.call("files.open_for_reading");
  return files_.open_for_reading(name, reading);
}
Bytes FaultyFileSystem::read(FileHandle file, std::int64_t count) {
  plan_.call("files.read");
  return files_.read(file, count);
}
bool FaultyFileSystem::at_end(FileHandle file) {
  plan_.call("files.at_end");
  return files_.at_end(file);
}
void FaultyFileSystem::close(FileHandle file) {
  plan_.call("files.close");
  files_.close(file);
}
void FaultyFileSystem::close_all() {
  plan_.call("files.close_all");
  files_.close_all();
}
// The plan throws before the file is touched, so a planned failure leaves the old content in
// place.
void FaultyFileSystem::replace_whole(const Bytes& name, const Bytes& content) {
  plan_.call("files.replace_whole");
  files_.replace_whole(name, content);
}

void FaultySerialPort::open(const Bytes& device_string) {
  plan_.call("serial.open");
  port_.open(device_string);
}
void FaultySerialPort::write(const Bytes& bytes) {
  plan_.call("serial.write");
  port_.write(bytes);
}
std::int64_t FaultySerialPort::bytes_waiting() {
  plan_.call("serial.bytes_waiting");
  return port_.bytes_waiting();
}
Bytes FaultySerialPort::read(std::int64_t count) {
  plan_.call("serial.read");
  return port_.read(count);
}
void FaultySerialPort::close() {
  plan_.call("serial.close");
  port_.close();
}

void FaultyPrinterPort::open(const Bytes& device_string) {
  plan_.call("printer.open");
  port_.open(device_string);
}
void FaultyPrinterPort::write(const Bytes& bytes) {
  plan_.call("printer.write");
  port_.write(bytes);
}
void FaultyPrinterPort::close() {
  plan_.call("printer.close");
  port_.close();
}

}  // namespace waveloom
