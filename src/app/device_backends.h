// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/host_options.h"
#include "platform/printer_port.h"
#include "platform/serial_port.h"
#include "platform/virtual_clock.h"
#include "software_controllers/wefax/sky_input.h"
#include "software_controllers/wefax/spectrum.h"
#include "software_controllers/wefax/wefax_serial_port.h"
#include "station/grey_source.h"
#include "station/station.h"

namespace waveloom {

// What a software fax controller tells the station: its status (state, level
// and tuning) for the gallery, and once asked, its grey rows for the archive.
class WefaxStatusSource : public FaxStatusSource, public GreySource {
 public:
  explicit WefaxStatusSource(WefaxSerialPort& port) : port_(port) {}
  FaxStatusView status() const override;
  // From now on every grey row is kept until taken.
  void keep_grey();
  std::vector<GreyEvent> take_grey() override { return std::exchange(grey_, {}); }
  // The simulated band the controller listens to; null for another input.
  SkyInput* sky() const { return dynamic_cast<SkyInput*>(&port_.input()); }
  bool input_lost() const { return port_.input_lost(); }
  // From now on the controller's audio goes to the band's spectrum, whose
  // rows reach `sink` on a thread of their own; stop_spectrum() ends it.
  void start_spectrum(std::function<void(const SpectrumRow&)> sink);
  void stop_spectrum();

 private:
  WefaxSerialPort& port_;
  std::vector<GreyEvent> grey_;
  std::unique_ptr<SpectrumWorker> spectrum_;
};

// The host's ports behind COM1, COM2, LPT1 and LPT2; null where none.
struct DeviceBackends {
  std::array<std::unique_ptr<SerialPort>, 2> serial;
  std::array<std::unique_ptr<PrinterPort>, 2> printer;
  // What the first software fax controller says; null without one.
  std::unique_ptr<WefaxStatusSource> wefax_status;

  std::array<SerialPort*, 2> serial_ports() const {
    return {serial[0].get(), serial[1].get()};
  }
  std::array<PrinterPort*, 2> printer_ports() const {
    return {printer[0].get(), printer[1].get()};
  }
};

// Builds the backends the options name; a spec that cannot be served throws
// OptionError. clock: the virtual time a simulated controller follows and
// joins as a timed source; null: it follows the host's own clock.
// The software fax controller on audio given (a channel of an IQ stream) as
// COM1, in place of what the options named there.
void use_channel_on_com1(DeviceBackends& backends, std::unique_ptr<AudioInput> audio,
                         VirtualClock& clock, ArrivalSignal& arrivals);

// arrivals: the program's, told of every byte of every port.
DeviceBackends make_device_backends(const HostOptions& options, VirtualClock* clock,
                                    ArrivalSignal& arrivals);

}  // namespace waveloom
