#pragma once

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/monitor.h"
#include "platform/printer_port.h"
#include "platform/screen.h"
#include "platform/serial_port.h"
#include "platform/sound.h"

namespace waveloom {

// Everything the system touches of the machine.
struct Platform {
  Screen& screen;
  Keyboard& keyboard;
  Sound& sound;
  Clock& clock;
  FileSystem& files;
  SerialPort& serial;
  PrinterPort& printer;
  Monitor& monitor;
};

}  // namespace waveloom
