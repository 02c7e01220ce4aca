#pragma once

#include <complex>
#include <cstdint>
#include <deque>
#include <vector>

namespace waveloom {

// What the demodulator finds in the signal, in order.
struct FaxEvent {
  enum class Kind { picture_start, row, picture_end };
  Kind kind;
  std::vector<float> grey;  // a row: row_pixels greys, 0 black to 1 white
};

// Turns radiofacsimile audio into picture rows. It waits for the start
// signal (or starts at once when locked), lines the rows up on the phasing
// pulses, corrects the sender's clock from them, and ends the picture at
// the stop signal.
class FaxDemodulator {
 public:
  static constexpr int row_pixels = 1809;
  // The least sample rate that holds the white frequency with room to spare.
  static constexpr double least_sample_rate = 5000;

  FaxDemodulator(double sample_rate, bool afc = true);

  void set_lines_per_minute(double lpm);
  // Starts a picture here and now, with no start signal or phasing.
  void lock();
  // Forgets any picture under way and waits for a start signal.
  void reset();
  // Audio samples from -1 to 1.
  void feed(const float* samples, std::size_t count);
  // The audio has ended: what is held back comes out, and a picture under
  // way ends.
  void finish();
  // Events found since the last call.
  std::vector<FaxEvent> take_events();

  bool in_picture() const { return state_ == State::picture; }
  // The sender's clock as measured on the phasing lines, in millionths.
  double clock_error_ppm() const { return clock_error_ * 1e6; }
  // The index of cooperation named by the last start signal.
  int ioc() const { return ioc_; }
  // The subcarrier offset the AFC found, in hertz.
  double frequency_offset() const { return offset_hz_; }

 private:
  enum class State { waiting, starting, phasing, picture };
  struct ToneTrack {
    double frequency;
    double coefficient_audio = 0;
    double coefficient_base = 0;
    // Goertzel state over the present block, on the audio and on the
    // demodulated frequency.
    double audio1 = 0, audio2 = 0, base1 = 0, base2 = 0;
    bool present = false;
    double since = 0;  // sample time (internal rate) the tone came
  };
  struct HeldRow {
    double end;  // sample time of the row's end
    std::vector<float> grey;
  };

  void take_base(std::complex<float> z);
  void end_block();
  void rows_due();
  std::vector<float> row_at(double begin, double length) const;
  void phasing_row(const std::vector<float>& grey, double begin);
  void end_phasing();
  void begin_picture(double at, double line, bool phased);
  void follow_slant(const std::vector<float>& grey);
  void end_picture(double cut);
  void release_rows(double before);

  double sample_rate_;
  bool afc_;
  int decimation_;
  double base_rate_;
  double nominal_line_ = 0;  // base samples a line, by the clock of this receiver

  // Mixer, decimator and low-pass.
  std::complex<double> oscillator_{1, 0};
  std::complex<double> step_;
  std::size_t mixed_count_ = 0;
  std::vector<float> triangle_;
  std::vector<std::complex<float>> mixed_;  // the last 2 x decimation mixed samples
  std::vector<float> low_pass_;
  std::vector<std::complex<float>> base_;  // doubled ring for the low-pass
  std::size_t base_at_ = 0;
  std::complex<float> previous_{1, 0};

  // Tone detection over blocks.
  std::vector<ToneTrack> tones_;
  int block_base_ = 0;
  int block_filled_ = 0;
  double block_audio_power_ = 0;
  double block_base_sum_ = 0, block_base_power_ = 0;

  // The demodulated frequency (hertz from the centre) of every base
  // sample since history_start_.
  std::vector<float> history_;
  double history_start_ = 0;
  double now_ = 0;  // base samples so far

  State state_ = State::waiting;
  int ioc_ = 576;
  double next_row_ = 0;  // where the next row begins
  double line_ = 0;      // base samples a line of the sender
  double clock_error_ = 0;
  double offset_hz_ = 0;
  // Phasing: the pulse place of every phasing row, by row number.
  std::vector<std::pair<double, double>> pulses_;
  double phasing_origin_ = 0;
  int phasing_rows_ = 0;
  int rows_missed_ = 0;
  std::vector<int> black_histogram_;
  // A picture begun without phasing: the slant followed from row to row.
  bool following_slant_ = false;
  std::vector<float> previous_row_;
  double lags_ = 0;
  int lag_rows_ = 0;
  std::deque<HeldRow> held_;
  std::vector<FaxEvent> events_;
};

}  // namespace waveloom
