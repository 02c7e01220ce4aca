// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/wefax_options.h"

#include "software_controllers/option_text.h"

namespace waveloom {
namespace {

// Turns the comma-separated option text into a WefaxOptions. Each piece is split at its first
// equals sign and offered to option_text::line_option, and only what that does not claim is
// matched against the keys here. Pieces are applied from left to right over the defaults, so a
// later lpm=, afc= or dither= replaces an earlier one. The inputs are counted on the way and the
// count is checked last.
const std::string owner = "wefax";

bool on_off(const std::string& key, const std::string& value) {
  if (value != "on" && value != "off")
    option_text::refuse(owner, key + "= is on or off, not \"" + value + "\"");
  return value == "on";
}

}  // namespace

WefaxOptions parse_wefax_options(const std::string& text) {
  WefaxOptions options;
  int inputs = 0;
  for (const std::string& item : option_text::pieces(text, ',')) {
    const std::size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    // With no equals sign the key is the whole item and the value is empty, so "audio" picks the
    // sound card with no device named. Only the first sign splits: "file=a=b.wav" names the file
    // a=b.wav.
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    if (option_text::line_option(owner, key, value, options))
      continue;
    if (key == "file") {
      if (value.empty())
        option_text::refuse(owner, "file= needs a recording's file name");
      options.input = WefaxOptions::Input::recording;
      options.file = value;
      ++inputs;
    } else if (key == "stdin") {
      options.input = WefaxOptions::Input::standard_input;
      // The test is for the sign, not for an empty value: a bare "stdin" keeps the default rate,
      // while "stdin=" is still read as a number.
      if (equals != std::string::npos)
        options.stream_rate = option_text::whole_number(owner, key, value, 5000);
      ++inputs;
    } else if (key == "audio") {
      options.input = WefaxOptions::Input::sound_card;
      options.device = value;
      ++inputs;
    } else if (key == "sky") {
      if (value.empty())
        option_text::refuse(owner, "sky= needs a file of KHZ HH-HH SNR_DB lines");
      options.input = WefaxOptions::Input::sky;
      options.sky = value;
      ++inputs;
    } else if (key == "lpm") {
      if (value == "auto") {
        options.lpm.reset();
      } else {
        const int lpm = option_text::whole_number(owner, key, value, 1);
        if (lpm != 60 && lpm != 90 && lpm != 120 && lpm != 180 && lpm != 240)
          option_text::refuse(
              owner, "lpm= is auto, 60, 90, 120, 180 or 240, not \"" + value + "\"");
        options.lpm = lpm;
      }
    } else if (key == "afc") {
      options.afc = on_off(key, value);
    } else if (key == "dither") {
      options.dither = on_off(key, value);
    } else {
      option_text::refuse(owner, "unknown option \"" + item + "\"");
    }
  }
  // A count and not a flag, so that naming one input twice is refused like naming two or none:
  // "file=a.wav,file=b.wav" counts 2.
  if (inputs != 1)
    option_text::refuse(
        owner, "name one input: file=REC, stdin[=RATE], audio[=DEVICE] or sky=FILE");
  return options;
}

}  // namespace waveloom
