// SPDX-License-Identifier: GPL-3.0-or-later
// waveloom-wefax-encode: a chart as radiofacsimile audio, for tests and demos.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "software_controllers/iq/iq_charts.h"
#include "software_controllers/iq/iq_stream.h"
#include "software_controllers/raster.h"
#include "software_controllers/test_chart.h"
#include "software_controllers/wefax/fax_encoder.h"
#include "software_controllers/wefax/fax_signal.h"
#include "software_controllers/wefax/wav_file.h"
#include "waveloom_version.h"

namespace {

// Turns a picture into the audio of a weather fax transmission, or several copies of it into one
// IQ recording with a chart on each given frequency. All arguments are read first into one common
// set of sending options, a list of places and a list of files; only then does the presence of
// --iq choose the path. Both paths scale the picture to the dots of a fax line, turn ink into grey
// values and hand it to the encoder. Errors are thrown as exceptions and end in one message and
// exit code 2.
constexpr const char* usage =
    "usage: waveloom-wefax-encode IMAGE.png|chart:WxH OUT.wav [options]\n"
    "       waveloom-wefax-encode IMAGE.png|chart:WxH --iq OUT.cu8|OUT.wav --at KHZ...\n"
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
    "an IQ recording of several charts side by side, as an SDR writes it:\n"
    "  --iq FILE              raw samples, or a WAV file of two channels (.wav)\n"
    "  --iq-rate N            its samples a second (250000)\n"
    "  --format cu8|cs8|cs16|cf32  of the samples (cu8; a WAV file: cs16 or cf32)\n"
    "  --centre KHZ           the frequency at its middle (8000)\n"
    "  --at KHZ[:snr=DB][:channel=moderate|poor][:seed=N][:lpm=N]  a chart sent on\n"
    "                         that assigned frequency, the options above but these\n"
    "                         as given; chart:WxH differs from one --at to the next\n"
    "  --help                 this text\n"
    "  --version              the program's version\n";

// The whole text must be a number: "12x" stops before the end and is refused, as are an empty
// text, a leading space or plus sign, and a value out of range. from_chars ignores the locale, so
// the decimal sign is always a point.
double number(const std::string& option, const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end)
    throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
  return value;
}

// A PNG file, or "chart:WxH": the built-in test chart of that many dots.
waveloom::Raster picture_of(const std::string& name, int chart_number = 1) {
  if (name.rfind("chart:", 0) != 0)
    return waveloom::read_png_raster(name);
  const std::string size = name.substr(6);
  const std::size_t by = size.find('x');
  const double width = number("chart:", size.substr(0, by));
  // With no x, the whole text was taken as the width; a height of 0 then fails the range check, so
  // "chart:800" gets the message about the form.
  const double height =
      by == std::string::npos ? 0 : number("chart:", size.substr(by + 1));
  if (width < 16 || height < 8 || width > 4096 || height > 4096)
    throw std::invalid_argument(
        "chart: needs WIDTHxHEIGHT, 16 to 4096 by 8 to 4096 dots");
  return waveloom::test_chart(static_cast<int>(width), static_cast<int>(height),
                              chart_number);
}

// One --at: the frequency and what differs from the common options.
struct Place {
  double khz = 0;
  std::string options;
};

// "7880:snr=10:lpm=60" gives 7880 and "snr=10:lpm=60"; without a colon the whole text is the
// frequency and the options are empty.
Place place_of(const std::string& text) {
  const std::size_t colon = text.find(':');
  return {number("--at", text.substr(0, colon)),
          colon == std::string::npos ? "" : text.substr(colon + 1)};
}

// Works on its own copy of the common options, so what one place changes does not reach the next.
// Items apply from left to right, and a repeated key keeps its last value.
waveloom::FaxTransmission sending_at(waveloom::FaxTransmission sending,
                                     const std::string& options) {
  std::size_t from = 0;
  while (from < options.size()) {
    // The last item has no colon after it, so its end is the end of the text. In "snr=10:lpm=60",
    // 13 characters long, the items end at 6 and 13; from becomes 7 and then 14, which ends the
    // loop.
    const std::size_t colon = std::min(options.find(':', from), options.size());
    const std::string item = options.substr(from, colon - from);
    from = colon + 1;
    const std::size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    // A numeric key without "=" gets an empty value, which number() refuses.
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    if (key == "snr") {
      sending.snr_db = number("--at snr=", value);
    } else if (key == "seed") {
      sending.seed = static_cast<std::uint64_t>(number("--at seed=", value));
    } else if (key == "lpm") {
      sending.lpm = static_cast<int>(number("--at lpm=", value));
      if (sending.lpm < 30 || sending.lpm > 480)
        throw std::invalid_argument("--at lpm= is 30 to 480 lines a minute");
    } else if (key == "channel" && value == "moderate") {
      sending.channel = waveloom::HfConditions::moderate();
    } else if (key == "channel" && value == "poor") {
      sending.channel = waveloom::HfConditions::poor();
    } else {
      throw std::invalid_argument("--at: \"" + item +
                                  "\" is none of snr=DB, channel=moderate|poor, seed=N, "
                                  "lpm=N");
    }
  }
  return sending;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace waveloom;
  try {
    std::vector<std::string> files;
    FaxTransmission sending;
    int bits = 16;
    std::string iq;
    double iq_rate = 250000, centre_khz = 8000;
    std::string format = "cu8";
    std::vector<Place> places;
    for (int i = 1; i < argc; ++i) {
      const std::string option = argv[i];
      // Takes the next argument and moves the loop past it, so it must be called just once for
      // each option. The value is not examined as an option, which is why "--offset -50" works.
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
        // The whole number is checked while it is still a double, since the cast below would
        // silently drop a fraction.
        if (lines < 0 || lines > 1000 || lines != std::floor(lines))
          throw std::invalid_argument("--phasing-lines is a whole number up to 1000");
        sending.phasing_lines = static_cast<int>(lines);
      } else if (option == "--pulse") {
        // Given in percent, kept as a fraction of the line: 2.5 becomes 0.025, and the limits 0.01
        // and 0.2 are 1 and 20 percent.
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
        // Up to 1e15 a double holds every whole number exactly, so the seed used is the one that
        // was typed.
        if (seed < 0 || seed > 1e15 || seed != std::floor(seed))
          throw std::invalid_argument("--seed is a whole number from 0");
        sending.seed = static_cast<std::uint64_t>(seed);
      } else if (option == "--iq" || option == "--format" || option == "--at") {
        if (i + 1 >= argc)
          throw std::invalid_argument(option + " needs a value");
        const std::string text = argv[++i];
        if (option == "--iq")
          iq = text;
        else if (option == "--format")
          format = text;
        else
          places.push_back(place_of(text));
      } else if (option == "--iq-rate") {
        iq_rate = value();
        if (iq_rate < 8000 || iq_rate > 20e6)
          throw std::invalid_argument("--iq-rate is 8000 to 20000000 samples a second");
      } else if (option == "--centre") {
        centre_khz = value();
      } else if (option == "--start-tone") {
        sending.start_as_tone = true;
      } else if (option == "--help") {
        std::cout << usage;
        return 0;
      } else if (option == "--version") {
        std::cout << "waveloom-wefax-encode " << program_version << '\n';
        return 0;
      } else if (!option.empty() && option[0] == '-') {
        // Comes after all known options, so whatever else begins with a dash is an error and not a
        // file name. A lone "-" is refused too.
        throw std::invalid_argument("unknown option " + option);
      } else {
        files.push_back(option);
      }
    }
    // Here the output is named by --iq, so exactly one plain argument is left, the image; the
    // audio path further down needs two.
    if (!iq.empty()) {
      if (files.size() != 1)
        throw std::invalid_argument("give one image; --iq names the output file");
      if (places.empty())
        throw std::invalid_argument("--iq needs a chart --at KHZ, or several");
      // Parsed before any chart is drawn, so a wrong format is reported without that work.
      const IqFormat samples = parse_iq_format(format);
      std::vector<IqChart> charts;
      for (std::size_t at = 0; at < places.size(); ++at) {
        // The picture is made anew for each place, numbered from 1, so that built-in charts
        // differ. Its width must match the dots of a line for the chosen index, 1809 for 576.
        const Raster image =
            scaled_to_width(picture_of(files[0], static_cast<int>(at) + 1),
                            fax_signal::pixels_per_line(sending.ioc));
        IqChart chart;
        chart.khz = places[at].khz;
        chart.picture = {image.width(), image.height(), {}};
        // Grey values are appended row by row, so dot x of row y lands at y * width + x. Ink is 0
        // for black, paper 1 for white.
        for (int y = 0; y < image.height(); ++y) {
          for (int x = 0; x < image.width(); ++x)
            chart.picture.grey.push_back(image.inked(x, y) ? 0.0f : 1.0f);
        }
        // By now the common options are complete, including those written after this --at.
        chart.sending = sending_at(sending, places[at].options);
        charts.push_back(std::move(chart));
      }
      // The charts are moved because each holds a float for every dot, which would be costly to
      // copy.
      write_iq_file(iq, iq_of_charts(std::move(charts), iq_rate, centre_khz), samples,
                    iq_rate);
      return 0;
    }
    if (files.size() != 2)
      throw std::invalid_argument("give one image and one output file");

    // The same scaling as for IQ, but with one picture, so a built-in chart is always number 1.
    const Raster image =
        scaled_to_width(picture_of(files[0]), fax_signal::pixels_per_line(sending.ioc));
    // The grey list starts empty and grows to width * height values, in the same order and scale
    // as above.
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
