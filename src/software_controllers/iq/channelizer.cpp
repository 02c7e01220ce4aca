// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/iq/channelizer.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>

namespace waveloom {
namespace {

// Each channel's inverse FFT, and the share of it the circular wrap spoils:
// the filter is that many channel samples long.
constexpr std::size_t small_size = 1024;
constexpr std::size_t filter_span = 256;
constexpr double least_output_rate = 8000;
// Halfway between the passband and the stopband at 1.8 kHz.
constexpr double cutoff_hz = 1550;

// FFTW's planner is not for several threads at once.
std::mutex& planner() {
  static std::mutex lock;
  return lock;
}

}  // namespace

struct Channelizer::Fft {
  Fft(std::size_t size, std::size_t small) {
    const std::lock_guard hold(planner());
    input = fftwf_alloc_complex(size);
    spectrum = fftwf_alloc_complex(size);
    bins = fftwf_alloc_complex(small);
    audio = fftwf_alloc_complex(small);
    forward = fftwf_plan_dft_1d(static_cast<int>(size), input, spectrum, FFTW_FORWARD,
                                FFTW_ESTIMATE);
    backward = fftwf_plan_dft_1d(static_cast<int>(small), bins, audio, FFTW_BACKWARD,
                                 FFTW_ESTIMATE);
  }
  ~Fft() {
    const std::lock_guard hold(planner());
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(input);
    fftwf_free(spectrum);
    fftwf_free(bins);
    fftwf_free(audio);
  }
  fftwf_complex* input;
  fftwf_complex* spectrum;
  fftwf_complex* bins;
  fftwf_complex* audio;
  fftwf_plan forward;
  fftwf_plan backward;
};

Channelizer::Channelizer(double input_rate, const std::vector<double>& offsets_hz)
    : input_rate_(input_rate) {
  if (!(input_rate >= least_output_rate))
    throw std::invalid_argument("an IQ rate of at least 8000 samples a second is needed");
  decimation_ = static_cast<std::size_t>(std::floor(input_rate / least_output_rate));
  small_ = small_size;
  size_ = small_ * decimation_;
  hop_ = (small_ - filter_span) * decimation_;
  kept_ = small_ - filter_span;
  filled_ = size_ - hop_;

  // A Blackman-windowed sinc as long as the overlap allows, its response
  // over the bins a channel keeps (the rest are dropped by the decimation).
  const std::size_t taps = filter_span * decimation_ + 1;
  const double middle = static_cast<double>(taps - 1) / 2;
  std::vector<double> filter(taps);
  double sum = 0;
  for (std::size_t n = 0; n < taps; ++n) {
    const double t = static_cast<double>(n) - middle;
    const double x = 2 * cutoff_hz / input_rate;
    const double sinc =
        t == 0 ? x : std::sin(std::numbers::pi * x * t) / (std::numbers::pi * t);
    const double w =
        2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(taps - 1);
    filter[n] = sinc * (0.42 - 0.5 * std::cos(w) + 0.08 * std::cos(2 * w));
    sum += filter[n];
  }
  // Its response at the bins a channel keeps, through the forward FFT.
  fft_ = std::make_unique<Fft>(size_, small_);
  for (std::size_t i = 0; i < size_; ++i) {
    fft_->input[i][0] = i < taps ? static_cast<float>(filter[i] / sum) : 0.0f;
    fft_->input[i][1] = 0;
  }
  fftwf_execute(fft_->forward);
  response_.resize(small_);
  const double n_size = static_cast<double>(size_);
  for (std::size_t m = 0; m < small_; ++m) {
    const std::size_t from = m < small_ / 2 ? m : size_ - small_ + m;
    // 1/size: FFTW's transforms are not scaled.
    response_[m] = std::complex<float>(fft_->spectrum[from][0], fft_->spectrum[from][1]) /
                   static_cast<float>(n_size);
  }
  for (std::size_t i = 0; i < size_; ++i)
    fft_->input[i][0] = fft_->input[i][1] = 0;

  const double rate_out = output_rate();
  for (const double offset : offsets_hz) {
    if (std::abs(offset) > input_rate / 2 - 2 * half_band_hz)
      throw std::invalid_argument("a channel " + std::to_string(offset / 1000) +
                                  " kHz from the middle lies outside the stream's band");
    Channel channel;
    const double bin = std::round(offset * n_size / input_rate);
    channel.bin = static_cast<std::size_t>(bin < 0 ? bin + n_size : bin);
    const double rest_hz = offset - bin * input_rate / n_size;
    // The bins picked shift each block by `bin` cycles over the FFT: from one
    // block to the next that phase moves by bin * hop / size turns.
    channel.block_turn =
        std::polar(1.0, -2 * std::numbers::pi *
                            std::fmod(bin * static_cast<double>(hop_) / n_size, 1.0));
    // Then the part of the shift a bin cannot make, and up by the dial's
    // offset to the audio.
    channel.sample_turn =
        std::polar(1.0, 2 * std::numbers::pi * (-rest_hz - dial_offset_hz) / rate_out);
    channels_.push_back(channel);
  }
}

Channelizer::~Channelizer() = default;

void Channelizer::feed(const std::complex<float>* samples, std::size_t count,
                       std::vector<std::vector<float>>& out) {
  out.resize(channels_.size());
  while (count > 0) {
    const std::size_t taken = std::min(count, size_ - filled_);
    for (std::size_t i = 0; i < taken; ++i) {
      fft_->input[filled_ + i][0] = samples[i].real();
      fft_->input[filled_ + i][1] = samples[i].imag();
    }
    filled_ += taken;
    samples += taken;
    count -= taken;
    if (filled_ == size_)
      run_block(out);
  }
}

void Channelizer::run_block(std::vector<std::vector<float>>& out) {
  fftwf_execute(fft_->forward);
  for (std::size_t c = 0; c < channels_.size(); ++c) {
    Channel& channel = channels_[c];
    for (std::size_t m = 0; m < small_; ++m) {
      // Bin m of the channel's spectrum: above its frequency for the first
      // half, below it for the second.
      const std::size_t from =
          (channel.bin + (m < small_ / 2 ? m : size_ - small_ + m)) % size_;
      const std::complex<float> x(fft_->spectrum[from][0], fft_->spectrum[from][1]);
      const std::complex<float> y = x * response_[m];
      fft_->bins[m][0] = y.real();
      fft_->bins[m][1] = y.imag();
    }
    fftwf_execute(fft_->backward);
    std::vector<float>& audio = out[c];
    const std::complex<double> block = channel.block_phase;
    for (std::size_t n = filter_span; n < small_; ++n) {
      const std::complex<double> z(fft_->audio[n][0], fft_->audio[n][1]);
      audio.push_back(static_cast<float>((z * block * channel.sample_phase).real()));
      channel.sample_phase *= channel.sample_turn;
    }
    channel.sample_phase /= std::abs(channel.sample_phase);
    channel.block_phase *= channel.block_turn;
    channel.block_phase /= std::abs(channel.block_phase);
  }
  // The last samples of this block begin the next.
  const std::size_t overlap = size_ - hop_;
  for (std::size_t i = 0; i < overlap; ++i) {
    fft_->input[i][0] = fft_->input[hop_ + i][0];
    fft_->input[i][1] = fft_->input[hop_ + i][1];
  }
  filled_ = overlap;
}

}  // namespace waveloom
