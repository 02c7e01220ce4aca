// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "software_controllers/option_text.h"

namespace waveloom {

// What `--com1=wefax:...` chooses for the software fax controller, beside
// the line options.
struct WefaxOptions : LineOptions {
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
};

// Reads "file=REC,k=v,..." (the text after "wefax:"). A bad option throws
// std::invalid_argument with a one-line message.
WefaxOptions parse_wefax_options(const std::string& text);

}  // namespace waveloom
