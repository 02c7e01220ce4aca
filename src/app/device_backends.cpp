// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_backends.h"

#include <chrono>
#include <functional>
#include <iostream>

#include "platform/png/png_printer_port.h"
#include "platform/posix/posix_printer_port.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/stream_input.h"
#include "software_controllers/simulator/simulated_serial_port.h"
#include "software_controllers/wefax/wefax_serial_port.h"
#ifdef WAVELOOM_HAVE_SDL
#include "platform/sdl/sdl_capture.h"
#endif

namespace waveloom {
namespace {

// Turns the port specs of the options into serial and printer backends, and links a software fax
// controller to the station. The start of a spec selects the backend, and whatever matches no
// known form is passed on as a path or command. Software controllers take their time from
// time_source() and, given a virtual clock, also join it as a source, while real ports do neither.
// A WefaxStatusSource refers to its controller without owning it, so the two have to be replaced
// together and in the right order.
bool starts_with(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix simply compares unequal, so no length check is needed.
  return text.compare(0, prefix.size(), prefix) == 0;
}

// With a clock the function keeps the pointer, so the clock must outlive the controller using it.
// Without one, time counts up from zero at this call and is unaffected by changes to the host's
// wall clock.
std::function<std::int64_t()> time_source(VirtualClock* clock) {
  if (clock)
    return [clock] { return clock->now_us(); };
  const auto start = std::chrono::steady_clock::now();
  return [start] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
  };
}

// The software fax controller on audio; live audio cannot wait for virtual time.
std::unique_ptr<SerialPort> wefax_backend(const std::string& option,
                                          const std::string& text,
                                          const HostOptions& options, VirtualClock* clock,
                                          ArrivalSignal& arrivals) {
  try {
    // The headless launch passes a clock even for --clock=real, so real_clock is tested as well.
    // Only a recording or the simulated sky can run on virtual time.
    if (clock && !options.real_clock &&
        parse_wefax_options(text).input != WefaxOptions::Input::recording &&
        parse_wefax_options(text).input != WefaxOptions::Input::sky) {
      throw OptionError(option + ": live audio needs --clock=real");
    }
    LiveAudio live;
    // The signal is captured by reference and has to outlive the audio input made here.
    live.standard_input = [&arrivals](double rate) {
      return standard_input_samples(rate, &arrivals);
    };
#ifdef WAVELOOM_HAVE_SDL
    live.sound_card = [](const std::string& device) {
      return std::unique_ptr<AudioInput>(std::make_unique<SdlCapture>(device));
    };
#endif
    auto controller = make_wefax_serial_port(text, time_source(clock), live);
    controller->tell_arrivals(&arrivals);
    if (clock)
      clock->add_source(*controller);
    return controller;
  } catch (const std::invalid_argument& bad) {
    // The parser's reason is put behind the full option text, so the user sees which port was
    // refused.
    throw OptionError(option + ": " + bad.what());
  }
}

std::unique_ptr<SerialPort> serial_backend(const std::string& option,
                                           const std::string& spec,
                                           const HostOptions& options,
                                           VirtualClock* clock, ArrivalSignal& arrivals) {
  if (spec == "none")
    return nullptr;
  // Only "sim" alone or followed by a colon counts, so a path such as "simulator" still reaches
  // the device backend.
  if (spec == "sim" || starts_with(spec, "sim:")) {
    try {
      // "sim:baud=9600" passes on "baud=9600", while "sim" and "sim:" both pass an empty text.
      auto controller = make_simulated_serial_port(
          spec.size() > 4 ? spec.substr(4) : std::string{}, time_source(clock));
      controller->tell_arrivals(&arrivals);
      if (clock)
        clock->add_source(*controller);
      return controller;
    } catch (const std::invalid_argument& bad) {
      throw OptionError(option + ": " + bad.what());
    }
  }
  if (starts_with(spec, "wefax:")) {
    return wefax_backend(option, spec.substr(6), options, clock, arrivals);
  }
  return std::make_unique<PosixSerialPort>(spec, &arrivals);
}

std::unique_ptr<PrinterPort> printer_backend(const std::string& option,
                                             const std::string& spec) {
  if (spec == "none")
    return nullptr;
  if (starts_with(spec, "png:")) {
    const std::string folder = spec.substr(4);
    if (folder.empty())
      throw OptionError(option + ": png: needs a folder");
    try {
      return std::make_unique<PngPrinterPort>(folder, std::cerr);
    } catch (const std::filesystem::filesystem_error& failure) {
      // Only the system's reason is taken, as the option text in front already names the folder.
      throw OptionError(option + ": " + failure.code().message());
    }
  }
  return std::make_unique<PosixPrinterPort>(spec);
}

// The software controller's own measures, read on the reception's thread.
}  // namespace

FaxStatusView WefaxStatusSource::status() const {
  const FaxStatus& heard = port_.status();
  std::string state;
  switch (heard.state) {
    case FaxStatus::State::waiting:
      state = "waiting for start";
      break;
    case FaxStatus::State::phasing:
      state = "phasing";
      break;
    case FaxStatus::State::receiving:
      state = "receiving";
      break;
    case FaxStatus::State::stopped:
      state = "stopped";
      break;
  }
  // A picture that began without its start or phasing may be a chart's rest.
  if (heard.partial && heard.state != FaxStatus::State::waiting)
    state += " (partial)";
  return {state,
          heard.level_db,
          heard.offset_hz,
          heard.snr_db,
          heard.lines_per_minute,
          heard.ioc,
          heard.partial && heard.state != FaxStatus::State::waiting};
}

// Any earlier worker is stopped first, so it is no longer being fed when its replacement takes its
// place.
void WefaxStatusSource::start_spectrum(std::function<void(const SpectrumRow&)> sink) {
  stop_spectrum();
  spectrum_ =
      std::make_unique<SpectrumWorker>(port_.input().sample_rate(), std::move(sink));
  // The callback holds a bare pointer to the worker, which is why it must be removed before the
  // worker is destroyed.
  port_.watch_samples(
      [worker = spectrum_.get()](const float* samples, std::size_t count) {
        worker->offer(samples, count);
      });
}

void WefaxStatusSource::stop_spectrum() {
  // Unhook first, then destroy: the other order would leave the port calling a worker that is
  // gone.
  port_.watch_samples(nullptr);
  spectrum_.reset();
}

// Rows pile up in grey_ until take_grey() swaps the list for an empty one, so it must be called
// regularly to bound the memory. The callback captures this, so the source must stay alive while
// the port delivers rows.
void WefaxStatusSource::keep_grey() {
  port_.watch_grey([this](bool picture_start, const std::vector<float>& row) {
    grey_.push_back({picture_start, row});
  });
}

DeviceBackends make_device_backends(const HostOptions& options, VirtualClock* clock,
                                    ArrivalSignal& arrivals) {
  DeviceBackends backends;
  for (std::size_t port = 0; port < 2; ++port) {
    const std::string number = std::to_string(port + 1);
    // The full option text, such as "--com1=none" for port 0, is passed along only for error
    // messages.
    backends.serial[port] = serial_backend("--com" + number + "=" + options.com[port],
                                           options.com[port], options, clock, arrivals);
    backends.printer[port] =
        printer_backend("--lpt" + number + "=" + options.lpt[port], options.lpt[port]);
  }
  for (const auto& port : backends.serial) {
    // COM1 is looked at before COM2, and the first fax controller wins. An empty port yields null
    // from the cast and is passed over.
    if (auto* wefax = dynamic_cast<WefaxSerialPort*>(port.get());
        wefax && !backends.wefax_status)
      backends.wefax_status = std::make_unique<WefaxStatusSource>(*wefax);
  }
  return backends;
}

void use_channel_on_com1(DeviceBackends& backends, std::unique_ptr<AudioInput> audio,
                         VirtualClock& clock, ArrivalSignal& arrivals) {
  auto controller = std::make_unique<WefaxSerialPort>(std::move(audio), WefaxOptions{},
                                                      time_source(&clock));
  controller->tell_arrivals(&arrivals);
  clock.add_source(*controller);
  // The status source is replaced before the port, since an earlier one may refer to the
  // controller that the next line destroys. The new reference stays valid because moving the
  // pointer does not move the controller.
  backends.wefax_status = std::make_unique<WefaxStatusSource>(*controller);
  backends.serial[0] = std::move(controller);
}

}  // namespace waveloom
