// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

class Clock;
class FileSystem;
class Keyboard;
class FailureReporter;
class PrinterPort;
class Screen;
class SerialPort;
class Sound;

// Everything the system touches of the machine. Each device's interface has
// a header of its own, included where the device is used.
struct Platform {
  Screen& screen;
  Keyboard& keyboard;
  Sound& sound;
  Clock& clock;
  FileSystem& files;
  SerialPort& serial;
  PrinterPort& printer;
  FailureReporter& failures;
};

}  // namespace waveloom
