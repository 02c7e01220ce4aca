// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "software_controllers/wefax/fax_front_end.h"
#include "software_controllers/wefax/fax_phasing.h"
#include "software_controllers/wefax/fax_signal.h"
#include "software_controllers/wefax/fax_slant.h"
#include "software_controllers/wefax/fax_tones.h"

namespace waveloom {

// What the demodulator finds in the signal, in order.
struct FaxEvent {
  enum class Kind { picture_start, row, picture_end };
  Kind kind;
  // A row: greys from 0 black to 1 white, as many as the sender's line has
  // dots (1809 at an index of 576, 904 at 288).
  std::vector<float> grey;
};

// What the demodulator hears, for a display.
struct FaxStatus {
  enum class State { waiting, phasing, receiving, stopped };
  State state = State::waiting;
  double level_db = -120;  // of the audio, against full scale
  double snr_db = -120;    // signal to noise in the fax band (2.1 kHz)
  double offset_hz = 0;    // the subcarrier tuned off, as the AFC has it
  int ioc = 576;
  double lines_per_minute = 120;  // of the picture under way or the last
  double clock_ppm = 0;           // the sender's clock against ours
  // The picture under way, or the last, began without its start signal or
  // its phasing: it may be the rest of a chart.
  bool partial = false;
};

// Turns radiofacsimile audio into picture rows. It waits for the start
// signal (or starts at once when locked), reads the line rate, the phase and
// the sender's clock from the phasing lines, follows the slant through the
// picture, and ends it at the stop signal, at a new start, or where the
// signal has turned to noise for a while. A chart whose start and phasing
// were missed is taken up from where it is heard, its line start read from
// the picture itself, and marked partial.
class FaxDemodulator {
 public:
  static constexpr int row_pixels = fax_signal::pixels_per_line(576);
  // The least sample rate that holds the white frequency with room to spare.
  static constexpr double least_sample_rate = 5000;

  FaxDemodulator(double sample_rate, bool afc = true);

  // Every picture at this line rate.
  void set_lines_per_minute(double lpm);
  // The line rate found from the phasing lines; a picture without them at
  // this rate.
  void find_lines_per_minute(double fallback_lpm);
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
  const FaxStatus& status() const { return status_; }
  // The grey rows of the picture under way, or of the last, as they came out.
  const std::vector<std::vector<float>>& picture_rows() const { return picture_rows_; }
  // The sender's clock as measured, in millionths.
  double clock_error_ppm() const { return status_.clock_ppm; }
  // The index of cooperation named by the last start signal.
  int ioc() const { return status_.ioc; }
  // The subcarrier offset the AFC found, in hertz.
  double frequency_offset() const { return status_.offset_hz; }

 private:
  enum class State { listening, starting, phasing, picture };
  struct HeldRow {
    double end;  // base sample time of the row's end
    std::vector<float> grey;
  };

  void take_base(const FaxFrontEnd::BaseSample& sample);
  void end_block();
  void listen_for_signals();
  void phasing_block();
  // A picture from the end of the start signal, without phasing to line it
  // up, ending at `until` if that has passed.
  void picture_without_phasing(double until);
  void read_phasing_lines();
  void end_phasing();
  void begin_picture(double at, double line, double line_spread, bool phased,
                     std::optional<double> lpm = std::nullopt);
  // Waiting, a picture already under way is taken up where it is heard.
  void look_for_a_picture();
  // A picture without phasing: its line start from its rows, and its rows
  // made anew from there.
  void settle_seam();
  void rows_due();
  void watch_for_noise();
  // The fax band over the noise beside it, averaged over the last blocks.
  double recent_band_signal(std::size_t blocks) const;
  void end_picture(double cut);
  void release_rows(double before);
  void keep_history();
  // The summed phase turns from a (fractional) base sample time.
  std::complex<double> turns_to(double at) const;
  // The summed power of the base band up to a (fractional) time.
  double power_to(double at) const;
  // The demodulated frequency of one base sample, hertz from the centre.
  double frequency_at(double at) const;
  std::vector<float> phasing_greys(std::size_t from);
  std::vector<float> row_at(double begin, double length, int dots) const;

  double sample_rate_;
  bool afc_;
  FaxFrontEnd front_;
  FaxTones tones_;
  double base_rate_;
  double fixed_lpm_ = 120;
  bool rate_from_phasing_ = false;

  // The running sum of the phase turns since history_start_, one a base
  // sample after a leading zero.
  std::vector<std::complex<double>> turns_;
  std::vector<double> powers_;  // the running sum of the base band's power, alike
  double history_start_ = 0;
  double now_ = 0;  // base samples so far

  // Blocks.
  int block_base_ = 0;
  int block_filled_ = 0;
  double block_power_ = 0;
  double block_audio_power_ = 0;
  double block_hz_sum_ = 0;
  std::deque<double> band_signal_;  // the fax band's power over its noise, by block
  double seconds_of_audio_power_ = 0;

  State state_ = State::listening;
  FaxStatus status_;
  int ioc_heard_ = 576;
  std::vector<double> start_hz_;  // the mean frequency of each block of a clear start

  // Phasing: from where, its frequencies since, the fold, and the pulse
  // centre of each line read.
  double phasing_from_ = 0;
  std::vector<float> phasing_hz_;
  std::vector<float> phasing_greys_;  // for the fold, as far as made
  double last_fold_seconds_ = 0;
  std::optional<PhasingFold> fold_;
  bool fold_failed_ = false;
  std::optional<PhasingLines> lines_;

  // The picture: rows from picture_from_ a line apart, the line followed.
  double picture_from_ = 0;
  double nominal_ = 0;  // base samples a line at the picture's rate, by our clock
  long long rows_made_ = 0;
  double next_row_at_ = 0;  // base sample time rows_due() has work again
  int row_dots_ = row_pixels;
  SlantFollower slant_;
  double line_spread_ = 0;
  bool seam_pending_ = false;
  // No signalling tone or picture since: what follows may be taken up.
  double quiet_since_ = 0;
  int blocks_since_look_ = 0;
  bool signal_seen_ = false;
  std::optional<double> noise_since_;
  std::vector<float> last_row_;
  std::deque<double> shifts_;  // of the last rows, in dots
  double noise_power_ = 0;     // of the base band
  std::deque<HeldRow> held_;
  std::vector<std::vector<float>> picture_rows_;
  std::vector<FaxEvent> events_;
};

}  // namespace waveloom
