// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/iq/iq_charts.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "software_controllers/iq/channelizer.h"

namespace waveloom {
namespace {

// Builds an IQ recording out of fax pictures. Each chart is encoded as real audio, made one-sided
// by analytic(), interpolated by a whole factor up to the stream's rate, turned to its place in
// the band and added to one shared output. The shift includes Channelizer's dial offset, so a
// Channelizer given the same frequencies undoes it and gets the audio back. The number of taps
// below is also the stride of the kernel table, so the table and the loop that reads it must agree
// on it.
constexpr int kernel_taps = 24;        // input samples each output sample is made of
constexpr double kernel_cutoff = 0.8;  // of the audio's Nyquist frequency

// Rounded to the nearest whole number: 48000 / 10000 = 4.8 gives 5, and so audio at 9600 samples a
// second. The floor of 1 keeps a low rate from giving a division by zero.
std::size_t factor_of(double iq_rate) {
  return std::max<std::size_t>(1,
                               static_cast<std::size_t>(std::llround(iq_rate / 10000)));
}

// The positive frequencies alone, doubled: what a USB transmitter sends.
std::vector<std::complex<float>> analytic(const std::vector<float>& audio) {
  // The next power of two that holds the audio, so 5000 samples take 8192; the rest is filled with
  // zeros and cut off again at the end.
  std::size_t size = 4096;
  while (size < audio.size())
    size *= 2;
  fftwf_complex* data = fftwf_alloc_complex(size);
  const fftwf_plan forward =
      fftwf_plan_dft_1d(static_cast<int>(size), data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  const fftwf_plan backward =
      fftwf_plan_dft_1d(static_cast<int>(size), data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (std::size_t i = 0; i < size; ++i) {
    data[i][0] = i < audio.size() ? audio[i] : 0.0f;
    data[i][1] = 0;
  }
  fftwf_execute(forward);
  for (std::size_t k = 1; k < size; ++k) {
    // With 4096 bins, 1 to 2047 are doubled, 2048 stays and 2049 to 4095 become zero. Bin 0 is
    // left out of the loop and keeps its value, so the real part of the result is still the audio.
    const float gain = k < size / 2 ? 2.0f : k == size / 2 ? 1.0f : 0.0f;
    data[k][0] *= gain;
    data[k][1] *= gain;
  }
  fftwf_execute(backward);
  std::vector<std::complex<float>> out(audio.size());
  // A forward and a backward FFTW transform together multiply by the size.
  const auto scale = static_cast<float>(size);
  for (std::size_t i = 0; i < audio.size(); ++i)
    out[i] = {data[i][0] / scale, data[i][1] / scale};
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(data);
  return out;
}

}  // namespace

double iq_chart_audio_rate(double iq_rate) {
  return iq_rate / static_cast<double>(factor_of(iq_rate));
}

std::vector<std::complex<float>> iq_of_charts(std::vector<IqChart> charts, double rate,
                                              double centre_khz) {
  const std::size_t factor = factor_of(rate);
  const double audio_rate = iq_chart_audio_rate(rate);
  if (audio_rate < 8000)
    throw std::invalid_argument("an IQ rate of at least 8000 samples a second is needed");
  // A windowed sinc for each place between two audio samples.
  std::vector<float> kernel(factor * kernel_taps);
  for (std::size_t phase = 0; phase < factor; ++phase) {
    const double fraction = static_cast<double>(phase) / static_cast<double>(factor);
    for (int k = 0; k < kernel_taps; ++k) {
      // Distance from the output's place to tap k's audio sample. With factor 5 and phase 2 the
      // place is 0.4 past a sample: k = 11 gives -0.4 and k = 12 gives 0.6. It stays within 12
      // either way, where the raised cosine reaches zero.
      const double t = static_cast<double>(k - kernel_taps / 2 + 1) - fraction;
      const double x = kernel_cutoff * t;
      const double sinc =
          x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * t / (kernel_taps / 2));
      kernel[phase * kernel_taps + static_cast<std::size_t>(k)] =
          static_cast<float>(kernel_cutoff * sinc * w);
    }
  }
  std::vector<std::vector<std::complex<float>>> sounds;
  std::size_t longest = 0;
  for (IqChart& chart : charts) {
    // Whatever the caller set is replaced, since only this rate times the factor gives exactly the
    // stream's rate.
    chart.sending.sample_rate = audio_rate;
    sounds.push_back(analytic(fax_audio(chart.picture, chart.sending)));
    longest = std::max(longest, sounds.back().size());
  }
  std::vector<std::complex<float>> out(longest * factor);
  for (std::size_t c = 0; c < charts.size(); ++c) {
    const std::vector<std::complex<float>>& sound = sounds[c];
    // A chart 40 kHz above the centre is turned by 40000 - 1900 = 38100 Hz, the place of the
    // receiver's dial.
    const double shift_hz =
        (charts[c].khz - centre_khz) * 1000 + Channelizer::dial_offset_hz;
    if (std::abs(shift_hz) > rate / 2 - 5000)
      throw std::invalid_argument("a chart at " + std::to_string(charts[c].khz) +
                                  " kHz lies outside the stream's band");
    const std::complex<double> turn =
        std::polar(1.0, 2 * std::numbers::pi * shift_hz / rate);
    std::complex<double> phase = 1;
    const auto level = static_cast<float>(charts[c].level);
    const auto count = static_cast<std::ptrdiff_t>(sound.size());
    for (std::size_t m = 0; m < sound.size() * factor; ++m) {
      // Output m lies at m / factor audio samples: with factor 5, m = 12 is sample 2 and phase 2,
      // thus 2.4.
      const auto at = static_cast<std::ptrdiff_t>(m / factor);
      const float* taps = &kernel[(m % factor) * kernel_taps];
      std::complex<float> value = 0;
      for (int k = 0; k < kernel_taps; ++k) {
        const std::ptrdiff_t i = at + k - kernel_taps / 2 + 1;
        // Near the ends some taps reach past the sound; those count as silence.
        if (i >= 0 && i < count)
          value += sound[static_cast<std::size_t>(i)] * taps[k];
      }
      out[m] += value * level * std::complex<float>(phase);
      phase *= turn;
      // Rounding in the repeated product would slowly change the length of the phase, and with it
      // the chart's level.
      if (m % 4096 == 0)
        phase /= std::abs(phase);
    }
  }
  return out;
}

}  // namespace waveloom
