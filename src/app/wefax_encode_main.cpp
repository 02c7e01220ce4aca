// SPDX-License-Identifier: GPL-3.0-or-later
// waveloom-wefax-encode: a chart as radiofacsimile audio, for tests and demos.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "software_controllers/raster.h"
#include "software_controllers/test_chart.h"
#include "software_controllers/wefax/fax_encoder.h"
#include "software_controllers/wefax/fax_signal.h"
#include "software_controllers/wefax/wav_file.h"
#include "waveloom_version.h"

namespace {

constexpr const char* usage =
    "usage: waveloom-wefax-encode IMAGE.png|chart:WxH OUT.wav [options]\n"
    "       waveloom-wefax-encode --help|--version\n"
    "Writes the audio a weather fax station sends for a picture: start signal,\n"
    "phasing, the picture one image row a line, stop signal. chart:WxH is the\n"
    "built-in test chart of that many dots.\n"
    "  --ioc 576|288          index of cooperation: 1809 or 904 dots a line (576)\n"
    "  --lpm N                lines a minute, 30 to 480 (120)\n"
    "  --rate HZ              sample rate, 5000 to 192000 Hz (11025)\n"
    "  --bits 8|16            bits a sample (16)\n"
    "  --snr DB               white noise over the whole band at this ratio (none)\n"
    "  --ppm N                the sender's clock off by N millionths: the chart slants\n"
    "  --offset HZ            the receiver mistuned by this much\n"
    "  --phasing SECONDS      length of the phasing (30)\n"
    "  --phasing-lines N      so many phasing lines instead, 0 to 1000\n"
    "  --pulse PERCENT        the phasing pulse's width, 1 to 20 % of a line (2.5)\n"
    "  --black-pulse          the phasing pulse black in white, not white in black\n"
    "  --start-tone           the start and stop signals as plain tones\n"
    "  --stop SECONDS         length of the stop signal; 0: none (5)\n"
    "  --channel moderate|poor  two-path HF fading: 1 ms apart, 0.5 Hz Doppler\n"
    "                         spread; or 2 ms, 1 Hz (none)\n"
    "  --seed N               picks the noise and the fading (1)\n"
    "  --help                 this text\n"
    "  --version              the program's version\n";

double number(const std::string& option, const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end)
    throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
  return value;
}

// A PNG file, or "chart:WxH": the built-in test chart of that many dots.
waveloom::Raster picture_of(const std::string& name) {
  if (name.rfind("chart:", 0) != 0)
    return waveloom::read_png_raster(name);
  const std::string size = name.substr(6);
  const std::size_t by = size.find('x');
  const double width = number("chart:", size.substr(0, by));
  const double height =
      by == std::string::npos ? 0 : number("chart:", size.substr(by + 1));
  if (width < 16 || height < 8 || width > 4096 || height > 4096)
    throw std::invalid_argument(
        "chart: needs WIDTHxHEIGHT, 16 to 4096 by 8 to 4096 dots");
  return waveloom::test_chart(static_cast<int>(width), static_cast<int>(height), 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace waveloom;
  try {
    std::vector<std::string> files;
    FaxTransmission sending;
    int bits = 16;
    for (int i = 1; i < argc; ++i) {
      const std::string option = argv[i];
      const auto value = [&] {
        if (i + 1 >= argc)
          throw std::invalid_argument(option + " needs a value");
        return number(option, argv[++i]);
      };
      if (option == "--ioc") {
        sending.ioc = static_cast<int>(value());
        if (sending.ioc != 576 && sending.ioc != 288)
          throw std::invalid_argument("--ioc is 576 or 288");
      } else if (option == "--lpm") {
        sending.lpm = static_cast<int>(value());
        if (sending.lpm < 30 || sending.lpm > 480)
          throw std::invalid_argument("--lpm is 30 to 480 lines a minute");
      } else if (option == "--rate") {
        sending.sample_rate = value();
        if (sending.sample_rate < 5000 || sending.sample_rate > 192000)
          throw std::invalid_argument("--rate is 5000 to 192000 Hz");
      } else if (option == "--bits") {
        bits = static_cast<int>(value());
        if (bits != 8 && bits != 16)
          throw std::invalid_argument("--bits is 8 or 16");
      } else if (option == "--snr") {
        sending.snr_db = value();
      } else if (option == "--ppm") {
        sending.ppm = value();
      } else if (option == "--offset") {
        sending.offset_hz = value();
      } else if (option == "--phasing") {
        sending.phasing_seconds = value();
      } else if (option == "--phasing-lines") {
        const double lines = value();
        if (lines < 0 || lines > 1000 || lines != std::floor(lines))
          throw std::invalid_argument("--phasing-lines is a whole number up to 1000");
        sending.phasing_lines = static_cast<int>(lines);
      } else if (option == "--pulse") {
        sending.pulse_width = value() / 100;
        if (sending.pulse_width < 0.01 || sending.pulse_width > 0.2)
          throw std::invalid_argument("--pulse is 1 to 20 percent of the line");
      } else if (option == "--black-pulse") {
        sending.black_pulse = true;
      } else if (option == "--stop") {
        sending.stop_seconds = value();
        if (sending.stop_seconds < 0)
          throw std::invalid_argument("--stop is 0 seconds or more");
      } else if (option == "--channel") {
        if (i + 1 >= argc)
          throw std::invalid_argument("--channel needs a value");
        const std::string channel = argv[++i];
        if (channel == "moderate")
          sending.channel = HfConditions::moderate();
        else if (channel == "poor")
          sending.channel = HfConditions::poor();
        else
          throw std::invalid_argument("--channel is moderate or poor");
      } else if (option == "--seed") {
        const double seed = value();
        if (seed < 0 || seed > 1e15 || seed != std::floor(seed))
          throw std::invalid_argument("--seed is a whole number from 0");
        sending.seed = static_cast<std::uint64_t>(seed);
      } else if (option == "--start-tone") {
        sending.start_as_tone = true;
      } else if (option == "--help") {
        std::cout << usage;
        return 0;
      } else if (option == "--version") {
        std::cout << "waveloom-wefax-encode " << program_version << '\n';
        return 0;
      } else if (!option.empty() && option[0] == '-') {
        throw std::invalid_argument("unknown option " + option);
      } else {
        files.push_back(option);
      }
    }
    if (files.size() != 2)
      throw std::invalid_argument("give one image and one output file");

    const Raster image =
        scaled_to_width(picture_of(files[0]), fax_signal::pixels_per_line(sending.ioc));
    GreyPicture picture{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        picture.grey.push_back(image.inked(x, y) ? 0.0f : 1.0f);
    }
    write_wav(files[1], fax_audio(picture, sending),
              static_cast<int>(sending.sample_rate), bits);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "waveloom-wefax-encode: " << error.what() << " (see --help)\n";
    return 2;
  }
}
