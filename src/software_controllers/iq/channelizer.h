// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace waveloom {

// Cuts narrow channels out of a wide stream of IQ samples, all at once, by
// overlap-save filtering in the frequency domain: one forward FFT a block
// for the whole stream, then for each channel only the bins around it,
// filtered and brought back by a small inverse FFT at the channel's rate.
// Each channel comes out as the audio of a USB receiver whose dial sits
// 1.9 kHz below the channel's frequency, as a fax station is received.
class Channelizer {
 public:
  // The audio rate is the stream's rate divided by a whole number, at
  // least 8000 samples a second. offsets_hz: each channel's frequency
  // against the middle of the stream, within half the rate either side.
  // Throws std::invalid_argument for a rate or an offset it cannot serve.
  Channelizer(double input_rate, const std::vector<double>& offsets_hz);
  ~Channelizer();
  Channelizer(const Channelizer&) = delete;
  Channelizer& operator=(const Channelizer&) = delete;

  double output_rate() const { return input_rate_ / static_cast<double>(decimation_); }
  std::size_t channels() const { return channels_.size(); }
  // Input samples a block: audio comes out in steps of this many.
  std::size_t block() const { return hop_; }

  // Takes any number of samples; the audio of each whole block is appended
  // to out[channel].
  void feed(const std::complex<float>* samples, std::size_t count,
            std::vector<std::vector<float>>& out);

  // The USB dial against the assigned frequency of a fax station.
  static constexpr double dial_offset_hz = -1900;
  // The passband either side of the channel's frequency.
  static constexpr double half_band_hz = 1300;

 private:
  struct Fft;
  struct Channel {
    std::size_t bin = 0;              // of the channel's frequency, rounded
    std::complex<double> block_turn;  // the bin's phase from block to block
    std::complex<double> block_phase{1, 0};
    std::complex<double> sample_turn;  // the rest of the shift and the dial
    std::complex<double> sample_phase{1, 0};
  };
  void run_block(std::vector<std::vector<float>>& out);

  double input_rate_;
  std::size_t decimation_;
  std::size_t size_;                           // of the forward FFT
  std::size_t hop_;                            // new samples a block
  std::size_t small_;                          // of each channel's inverse FFT
  std::size_t kept_;                           // of its samples, the good ones
  std::vector<std::complex<float>> response_;  // of the filter, by bin from 0 Hz
  std::vector<Channel> channels_;
  std::unique_ptr<Fft> fft_;
  std::size_t filled_;  // samples in the forward FFT's input
};

}  // namespace waveloom
