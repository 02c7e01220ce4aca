// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <vector>

#include "software_controllers/wefax/fax_encoder.h"

namespace waveloom {

// A chart on the air at an assigned frequency, as a USB receiver 1.9 kHz
// below it hears it (its noise and fading as FaxTransmission has them).
struct IqChart {
  double khz = 0;
  GreyPicture picture;
  FaxTransmission sending;  // its sample_rate is chosen here
  double level = 0.25;      // of the signal in the stream, full scale 1
};

// The audio rate a chart is made at for a stream of this rate: the rate
// divided by a whole number, about 10 000 samples a second.
double iq_chart_audio_rate(double iq_rate);

// An IQ recording of the charts side by side, `rate` samples a second, its
// middle at centre_khz; as long as the longest chart.
std::vector<std::complex<float>> iq_of_charts(std::vector<IqChart> charts, double rate,
                                              double centre_khz);

}  // namespace waveloom
