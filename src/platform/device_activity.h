// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/cga_adapter.h"
#include "platform/file_system.h"
#include "platform/printer_port.h"
#include "platform/serial_port.h"

namespace waveloom {

// What the program has done with its devices besides looking for input: a
// count that moves with every file, printer and serial call that does
// something, and with every change on the screen. A program that polls and
// does nothing else is waiting, and its backend may let it sleep; one that
// polls between steps of its work (printing a saved picture, drawing
// received lines) must never be held up.
class DeviceActivity {
 public:
  explicit DeviceActivity(const CgaAdapter& screen) : screen_(screen) {}
  void note() { ++done_; }
  std::uint64_t count() const { return done_ + screen_.revision(); }

 private:
  const CgaAdapter& screen_;
  std::uint64_t done_ = 0;
};

// The devices as the program sees them, every call noted. A serial port with
// no byte waiting is only being looked at.
class WatchedFileSystem : public FileSystem {
 public:
  WatchedFileSystem(FileSystem& files, DeviceActivity& activity)
      : files_(files), activity_(activity) {}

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
  DeviceActivity& activity_;
};

class WatchedSerialPort : public SerialPort {
 public:
  WatchedSerialPort(SerialPort& port, DeviceActivity& activity)
      : port_(port), activity_(activity) {}

  void open(const Bytes& device_string) override;
  bool is_open() const override { return port_.is_open(); }
  void write(const Bytes& bytes) override;
  std::int64_t bytes_waiting() override;
  Bytes read(std::int64_t count) override;
  void close() override;

 private:
  SerialPort& port_;
  DeviceActivity& activity_;
};

class WatchedPrinterPort : public PrinterPort {
 public:
  WatchedPrinterPort(PrinterPort& port, DeviceActivity& activity)
      : port_(port), activity_(activity) {}

  void open(const Bytes& device_string) override;
  bool is_open() const override { return port_.is_open(); }
  void write(const Bytes& bytes) override;
  void close() override;

 private:
  PrinterPort& port_;
  DeviceActivity& activity_;
};

}  // namespace waveloom
