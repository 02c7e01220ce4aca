// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/line_format.h"
#include "base/settings_record.h"
#include "platform/bytes.h"

namespace waveloom {

// What a picture about to be received is made of, as the reception sees it.
struct WatchedPicture {
  LineFormat format;           // of its stored lines
  SettingsRecord settings;     // in force for this picture
  Bytes picture_file;          // the .PCC being written; empty when not to disk
  Bytes serial_device_string;  // the controller's port, "COM1:1200,..."
};

// Told what the system receives, without any say in it: a station keeps and
// shows the pictures. Called on the reception's own thread; must not wait
// for a disk, a peer or a lock held across either. Only reception_stopped,
// when no line is awaited any more, may wait, and for a bounded time.
class ReceptionWatcher {
 public:
  virtual ~ReceptionWatcher() = default;
  // The outputs of a picture are open and its lines are awaited.
  virtual void picture_started(const WatchedPicture& picture) = 0;
  // One stored line, as it was handed to the picture's outputs.
  virtual void line_stored(const Bytes& line) = 0;
  // The next line stored spans a failure of the serial line: it may be made
  // of the start of one line and the end of a later one.
  virtual void line_broken() {}
  // The end of picture code arrived.
  virtual void picture_ended() = 0;
  // The reception was left (a key, the end of the pictures, a give-up or the
  // end of the run); a picture under way ends here too.
  virtual void reception_stopped() = 0;
};

}  // namespace waveloom
