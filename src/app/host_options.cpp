// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/host_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "software_controllers/iq/iq_stream.h"
#include "station/gallery_server.h"
#include "station/mqtt_url.h"
#include "station/rig_control.h"
#include "station/utc_time.h"

namespace waveloom {

// Turns the command line into a HostOptions value by way of a table from option names to setters.
// parse_host_options() deals with the bare words itself, splits other arguments at the equals sign
// and leaves checking and storing the value to the setter, which throws OptionError for one it
// refuses. Arguments apply from left to right, so the last of a repeated --name=VALUE counts.
// Options are not checked against each other here. A new option needs both a table entry and its
// lines in this help text, as neither is derived from the other.
const char host_options_help[] =
    "usage: waveloom-fax [options]\n"
    "  waveloom-fax --com1=sim:baud=9600 --lpt1=printer.out  on the simulator\n"
    "  waveloom-fax --com1=/dev/ttyUSB0 --lpt1=/dev/usb/lp0  on a PK-232\n"
    "  with the settings of the demo's FAXCFG.DAT, copied into the folder or into\n"
    "  ~/.config/waveloom-fax/. COM1 is none unless given: every start then says\n"
    "  \"INCORRECT COM PORT OR PK - 232 NOT ON\" and a reception waits until Esc.\n"
    "  --video=sdl|headless     the window (default) or the headless virtual PC\n"
    "  --dir=PATH               working directory for the pictures, and for\n"
    "                           FAXCFG.DAT when one is there (default .)\n"
    "  --settings=FILE          the FAXCFG.DAT to read and save (default: the one in\n"
    "                           --dir, else $XDG_CONFIG_HOME/waveloom-fax/FAXCFG.DAT,\n"
    "                           ~/.config/waveloom-fax/ without XDG_CONFIG_HOME)\n"
    "  --com1=SPEC --com2=SPEC  a device path, sim[:k=v,...], wefax:..., or none "
    "(default)\n"
    "  --lpt1=SPEC --lpt2=SPEC  a file or device path, |command, png:DIR, or none "
    "(default)\n"
    "  --count-us=N             one pause count in microseconds (default 1000)\n"
    "  --help                   this text\n"
    "  --version                the program's version\n"
    "station:\n"
    "  --archive=DIR            every picture received also as PNG and JSON in DIR\n"
    "  --serve=[ADDR:]PORT      the live gallery over HTTP (address 127.0.0.1 unless "
    "given)\n"
    "  --serve-token=FILE       every gallery request must show the token in FILE\n"
    "  --publish=mqtt://HOST[:PORT]/PREFIX  each chart and the status to a broker,\n"
    "                           under PREFIX/STATION-NAME/\n"
    "  --subscribe=mqtt://HOST[:PORT]/PREFIX  the gallery shows the other stations\n"
    "                           publishing there beside its own (with --serve)\n"
    "  --station-name=NAME      this station's name there (default: the host's name)\n"
    "  --schedule=FILE          receptions by a schedule of broadcasts (UTC)\n"
    "  --rig=MODEL[:DEVICE[:BAUD]]|rigctld:HOST:PORT  the radio hamlib tunes\n"
    "  --receive=F1..F7         the receive menu's key for scheduled receptions (default "
    "F3)\n"
    "  --stations=NAME[,NAME...]  stations of a worldwide schedule, highest priority "
    "first\n"
    "  --dial-offset=KHZ        the dial against a worldwide schedule's frequencies "
    "(default -1.9, USB)\n"
    "  --plan[=YYYY-MM-DD]      print the day's plan (UTC) as JSON lines and exit\n"
    "  --keep-days=N            delete archived charts older than N days\n"
    "  --input-end=exit|wait    when live audio ends: a station with a schedule or an\n"
    "                           archive exits with status 1 (default), or waits\n"
    "an SDR's IQ stream (headless), every channel a reception of its own:\n"
    "  --iq=FILE|-,rate=N,format=cu8|cs8|cs16|cf32,centre=KHZ[,stall=SECONDS]\n"
    "                           the stream: raw samples from a file or standard input,\n"
    "                           or a WAV file of two channels (its own rate and format)\n"
    "  --channels=KHZ[,KHZ...]  the assigned frequencies to receive (default: every\n"
    "                           frequency of the --stations inside the stream's band)\n"
    "headless:\n"
    "  --keys=FILE              key script\n"
    "  --events=FILE            event log written at the end\n"
    "  --screen=FILE            the text screen as UTF-8 at the end\n"
    "  --png=FILE               the screen raster as PNG at the end\n"
    "  --serial-log=FILE        every byte sent to the serial port\n"
    "  --idle-exit=SECONDS      end once the keys are used up and nothing came (default "
    "30)\n"
    "  --max-time=SECONDS       end with status 124 after this much time\n"
    "  --clock=virtual|real     virtual time (default); real for real devices and "
    "pipes\n"
    "  --utc-start=YYYY-MM-DDTHH:MM:SSZ  the UTC time the run starts at (default now)\n"
    "keys:\n"
    "  Esc gives up a failure the program keeps retrying (a printer off line, a full\n"
    "  disk); F10 keeps its meaning for after.\n";

namespace {

// Zero is accepted; a negative or empty value is not. The parser has to reach the end of the text,
// so "5s" is refused for the letter left over.
double seconds_of(const std::string& name, const std::string& value) {
  double seconds = -1;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), seconds);
  // The parser also accepts "inf" and "nan" as numbers, which is why finiteness is tested
  // separately.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      !std::isfinite(seconds) || seconds < 0) {
    throw OptionError(name + " needs a number of seconds, not '" + value + "'");
  }
  return seconds;
}

// "1000" gives 1000, while "0", "-5" and "1.5" are refused. A number too large for 64 bits comes
// back as an error code and is refused too, not cut short.
std::int64_t count_of(const std::string& name, const std::string& value) {
  std::int64_t count = 0;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), count);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      count <= 0) {
    throw OptionError(name + " needs a whole number above 0, not '" + value + "'");
  }
  return count;
}

// Catches "--dir=" with nothing behind it. Whether a path exists or can be opened is not looked at
// here.
std::string not_empty(const std::string& name, const std::string& value) {
  if (value.empty())
    throw OptionError(name + " needs a value");
  return value;
}

// A value the station reads itself: its reason to refuse it is the option's.
template <typename Reader>
std::string readable(Reader read, const std::string& value) {
  // The reader is run only for its check: its result is dropped and the text itself is stored.
  // Only std::invalid_argument is translated, so a reader has to use that type for its refusals.
  // The message is passed on unchanged, without the option's name being added.
  try {
    read(value);
  } catch (const std::invalid_argument& bad) {
    throw OptionError(bad.what());
  }
  return value;
}

// The items between commas, empty ones too.
std::vector<std::string> comma_list(const std::string& text) {
  std::vector<std::string> items;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    // For "a,b" the first round takes "a" and moves on to position 2. The second finds no comma,
    // and the oversized length makes substr take the rest, "b". An empty text gives one empty item
    // and "a," gives "a" and an empty one, so callers have to refuse empty items themselves.
    items.push_back(text.substr(from, comma - from));
    if (comma == std::string::npos)
      return items;
    from = comma + 1;
  }
}

using Setter =
    std::function<void(HostOptions&, const std::string& name, const std::string&)>;

// Built once, on the first call, and shared afterwards. The setters keep no state: each gets the
// options to change, its own name for messages, and the value.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      {"--video",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         if (v == "sdl") {
           o.video = Video::sdl;
         } else if (v == "headless") {
           o.video = Video::headless;
         } else {
           throw OptionError(n + " is sdl or headless, not '" + v + "'");
         }
       }},
      {"--dir", [](HostOptions& o, auto& n, auto& v) { o.dir = not_empty(n, v); }},
      {"--settings",
       [](HostOptions& o, auto& n, auto& v) { o.settings = not_empty(n, v); }},
      {"--com1", [](HostOptions& o, auto& n, auto& v) { o.com[0] = not_empty(n, v); }},
      {"--com2", [](HostOptions& o, auto& n, auto& v) { o.com[1] = not_empty(n, v); }},
      {"--lpt1", [](HostOptions& o, auto& n, auto& v) { o.lpt[0] = not_empty(n, v); }},
      {"--lpt2", [](HostOptions& o, auto& n, auto& v) { o.lpt[1] = not_empty(n, v); }},
      {"--count-us",
       [](HostOptions& o, auto& n, auto& v) { o.count_us = count_of(n, v); }},
      {"--keys", [](HostOptions& o, auto& n, auto& v) { o.keys = not_empty(n, v); }},
      {"--events", [](HostOptions& o, auto& n, auto& v) { o.events = not_empty(n, v); }},
      {"--screen", [](HostOptions& o, auto& n, auto& v) { o.screen = not_empty(n, v); }},
      {"--png", [](HostOptions& o, auto& n, auto& v) { o.png = not_empty(n, v); }},
      {"--serial-log",
       [](HostOptions& o, auto& n, auto& v) { o.serial_log = not_empty(n, v); }},
      {"--idle-exit",
       [](HostOptions& o, auto& n, auto& v) { o.idle_exit_seconds = seconds_of(n, v); }},
      {"--max-time",
       [](HostOptions& o, auto& n, auto& v) { o.max_time_seconds = seconds_of(n, v); }},
      {"--archive",
       [](HostOptions& o, auto& n, auto& v) { o.archive = not_empty(n, v); }},
      {"--schedule",
       [](HostOptions& o, auto& n, auto& v) { o.schedule = not_empty(n, v); }},
      {"--serve",
       [](HostOptions& o, auto&, auto& v) { o.serve = readable(parse_serve_spec, v); }},
      {"--serve-token",
       [](HostOptions& o, auto& n, auto& v) { o.serve_token = not_empty(n, v); }},
      {"--publish",
       [](HostOptions& o, auto& n, auto& v) {
         // The option's name goes to the parser along with the value, since --publish and
         // --subscribe share it.
         o.publish = readable([&](auto& t) { parse_mqtt_url(t, n); }, v);
       }},
      {"--subscribe",
       [](HostOptions& o, auto& n, auto& v) {
         o.subscribe = readable([&](auto& t) { parse_mqtt_url(t, n); }, v);
       }},
      {"--station-name",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         if (!station_name(v))
           throw OptionError(n + " is 1 to 64 letters, digits and - _ . , not '" + v +
                             "'");
         o.station_name = v;
       }},
      {"--rig",
       [](HostOptions& o, auto&, auto& v) { o.rig = readable(parse_rig_spec, v); }},
      {"--receive",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         // The length is tested first, so both characters exist when they are read. "F10" fails on
         // its length, "F8" on its digit and "f3" on its lower-case letter.
         if (v.size() != 2 || v[0] != 'F' || v[1] < '1' || v[1] > '7')
           throw OptionError(n + " is a receive menu key from F1 to F7, not '" + v + "'");
         o.receive_key = v;
       }},
      {"--utc-start",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         // The parser reports a refusal by an empty result, not by an exception, so the check
         // follows the assignment.
         o.utc_start_us = parse_iso_utc(v);
         if (!o.utc_start_us)
           throw OptionError(n + " is a UTC time such as 2026-12-20T05:59:00Z, not '" +
                             v + "'");
       }},
      {"--input-end",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         if (v != "exit" && v != "wait")
           throw OptionError(n + " is exit or wait, not '" + v + "'");
         o.wait_at_input_end = v == "wait";
       }},
      {"--stations",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         o.stations = comma_list(v);
         // The names keep the order given, which is their priority. "A,,B" splits into "A", an
         // empty name and "B", and the empty one refuses the whole value.
         if (std::find(o.stations.begin(), o.stations.end(), "") != o.stations.end())
           throw OptionError(n + " is NAME[,NAME...], not '" + v + "'");
       }},
      {"--dial-offset",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         double khz = 0;
         const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), khz);
         // Unlike the seconds options this one takes negative numbers, up to 100 kHz either way
         // with the limits included. The parser knows no plus sign, so "1.9" is accepted and
         // "+1.9" is not.
         if (v.empty() || error != std::errc() || end != v.data() + v.size() ||
             !std::isfinite(khz) || std::fabs(khz) > 100)
           throw OptionError(n + " is a number of kHz such as -1.9, not '" + v + "'");
         o.dial_offset_khz = khz;
       }},
      {"--plan",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         // Reached only for --plan=DAY; the bare word is handled in parse_host_options() and
         // leaves the day unset.
         o.plan = true;
         // The day is read as its own midnight: "2026-12-20" becomes "2026-12-20T00:00:00Z". The
         // length test below also holds the value to the ten characters of YYYY-MM-DD.
         o.plan_day_us = parse_iso_utc(v + "T00:00:00Z");
         if (!o.plan_day_us || v.size() != 10)
           throw OptionError(n + " is a UTC day such as 2026-12-20, not '" + v + "'");
       }},
      {"--keep-days",
       [](HostOptions& o, auto& n, auto& v) {
         const std::int64_t days = count_of(n, v);
         // The bound is tested on the 64-bit count, before it is narrowed to int.
         if (days > 100000)
           throw OptionError(n + " is at most 100000 days, not '" + v + "'");
         o.keep_days = static_cast<int>(days);
       }},
      {"--iq",
       [](HostOptions& o, auto&, auto& v) { o.iq = readable(parse_iq_options, v); }},
      {"--channels",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         // Cleared first, so that a repeated --channels replaces the earlier list instead of
         // adding to it.
         o.channels_khz.clear();
         for (const std::string& item : comma_list(v)) {
           double khz = 0;
           const auto [end, error] =
               std::from_chars(item.data(), item.data() + item.size(), khz);
           // "7880,8040" gives two frequencies. "7880," is refused for its empty last item, and so
           // are zero, negative and non-finite numbers, as a frequency has to be above 0.
           if (item.empty() || error != std::errc() || end != item.data() + item.size() ||
               !std::isfinite(khz) || khz <= 0)
             throw OptionError(n + " is KHZ[,KHZ...] such as 7880,8040, not '" + v + "'");
           o.channels_khz.push_back(khz);
         }
       }},
      {"--clock",
       [](HostOptions& o, const std::string& n, const std::string& v) {
         if (v != "virtual" && v != "real") {
           throw OptionError(n + " is virtual or real, not '" + v + "'");
         }
         o.real_clock = v == "real";
       }},
  };
  return table;
}

}  // namespace

HostOptions parse_host_options(const std::vector<std::string>& arguments) {
  HostOptions options;
  for (const std::string& argument : arguments) {
    // The words without a value are matched whole, so "--plan=2026-12-20" passes them by and
    // reaches the table. They only set a flag and the loop goes on: a bad argument after --help
    // still throws.
    if (argument == "--help") {
      options.help = true;
      continue;
    }
    if (argument == "--plan") {
      options.plan = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    // Only the first equals sign splits, so values may contain more of them:
    // "--com1=sim:baud=9600" gives "--com1" and "sim:baud=9600".
    const std::size_t equals = argument.find('=');
    // Without an equals sign the position is npos, and the whole argument becomes the name.
    const std::string name = argument.substr(0, equals);
    const auto setter = setters().find(name);
    // The name is looked up before a missing value is noticed, so a misspelt bare word is reported
    // as unknown, not as lacking a value.
    if (setter == setters().end()) {
      throw OptionError("unknown option '" + argument + "' (see --help)");
    }
    if (equals == std::string::npos)
      throw OptionError(name + " needs =VALUE");
    // An argument ending in the equals sign passes an empty text, which is left to the setter to
    // judge.
    setter->second(options, name, argument.substr(equals + 1));
  }
  return options;
}

}  // namespace waveloom
