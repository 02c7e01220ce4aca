// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/device_activity.h"

namespace waveloom {

// Wraps the file, serial and printer devices so that each forwarded call here first moves the
// shared activity count and then goes on to the real device with its arguments and result
// unchanged. Noting first means that a call that fails by throwing has still been counted. The
// serial port's bytes_waiting is the exception: it asks the device first, because the answer
// decides whether the call counts.
bool WatchedFileSystem::exists(const Bytes& name) {
  activity_.note();
  return files_.exists(name);
}

std::int64_t WatchedFileSystem::length(const Bytes& name) {
  activity_.note();
  return files_.length(name);
}

void WatchedFileSystem::remove(const Bytes& name) {
  activity_.note();
  files_.remove(name);
}

std::vector<Bytes> WatchedFileSystem::list(const Bytes& pattern) {
  activity_.note();
  return files_.list(pattern);
}

FileHandle WatchedFileSystem::create(const Bytes& name) {
  activity_.note();
  return files_.create(name);
}

void WatchedFileSystem::write(FileHandle file, const Bytes& bytes) {
  activity_.note();
  files_.write(file, bytes);
}

FileHandle WatchedFileSystem::open_for_reading(const Bytes& name, FileReading reading) {
  activity_.note();
  return files_.open_for_reading(name, reading);
}

Bytes WatchedFileSystem::read(FileHandle file, std::int64_t count) {
  activity_.note();
  return files_.read(file, count);
}

// Counts as work even though it only asks, so a loop reading a file up to its end does not look
// idle.
bool WatchedFileSystem::at_end(FileHandle file) {
  activity_.note();
  return files_.at_end(file);
}

void WatchedFileSystem::close(FileHandle file) {
  activity_.note();
  files_.close(file);
}

void WatchedFileSystem::close_all() {
  activity_.note();
  files_.close_all();
}

void WatchedFileSystem::replace_whole(const Bytes& name, const Bytes& content) {
  activity_.note();
  files_.replace_whole(name, content);
}

void WatchedSerialPort::open(const Bytes& device_string) {
  activity_.note();
  port_.open(device_string);
}

void WatchedSerialPort::write(const Bytes& bytes) {
  activity_.note();
  port_.write(bytes);
}

std::int64_t WatchedSerialPort::bytes_waiting() {
  const std::int64_t waiting = port_.bytes_waiting();
  // A poll that finds nothing leaves the count alone, so repeated empty polls look like waiting;
  // with 5 bytes there it moves by one, not by five.
  if (waiting > 0)
    activity_.note();
  return waiting;
}

// Noted whatever the number of bytes returned, unlike the poll above.
Bytes WatchedSerialPort::read(std::int64_t count) {
  activity_.note();
  return port_.read(count);
}

void WatchedSerialPort::close() {
  activity_.note();
  port_.close();
}

void WatchedPrinterPort::open(const Bytes& device_string) {
  activity_.note();
  port_.open(device_string);
}

void WatchedPrinterPort::write(const Bytes& bytes) {
  activity_.note();
  port_.write(bytes);
}

void WatchedPrinterPort::close() {
  activity_.note();
  port_.close();
}

}  // namespace waveloom
