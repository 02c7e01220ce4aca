#pragma once

#include <optional>
#include <string>

#include "platform/bytes.h"
#include "software_controllers/simulator/simulator_options.h"

namespace waveloom {

// What `--com1=wefax:...` chooses for the software fax controller.
struct WefaxOptions {
  enum class Input { recording, standard_input, sound_card, sky };
  Input input = Input::recording;
  std::string file;            // file=: a recording
  double stream_rate = 11025;  // stdin=RATE: signed 16-bit mono samples
  std::string device;          // audio=DEVICE: a capture device; empty: the default
  std::string sky;             // sky=FILE: a simulated band, for tests
  bool afc = true;
  // lpm=: the line rate; none (auto) reads it from each chart's phasing lines,
  // a chart without them going at the rate FSPEED names.
  std::optional<int> lpm;
  bool dither = false;  // error diffusion instead of a plain threshold
  int baud = 1200;      // 10 bits a byte; 0: as fast as the program reads
  Bytes newline = SimulatorOptions{}.newline;
  Bytes reset = SimulatorOptions{}.reset;
};

// Reads "file=REC,k=v,..." (the text after "wefax:"). A bad option throws
// std::invalid_argument with a one-line message.
WefaxOptions parse_wefax_options(const std::string& text);

}  // namespace waveloom
