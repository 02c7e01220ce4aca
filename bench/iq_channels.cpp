// SPDX-License-Identifier: GPL-3.0-or-later
// An RTL-SDR's stream (2 400 000 cu8 samples a second) with eight fax
// stations in it, received on 1, 2, 4, 8 and 16 channels on one core: the
// samples turned to floats, cut into channels and each demodulated, as the
// channels' programs do. Prints each count's speed against real time, the
// channelizer's share, a per-channel mixer and FIR decimator beside it, and
// the resident memory minute by minute over a long stream.
// Usage: waveloom_iq_channels [SECONDS_FOR_MEMORY (3600)]
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

#include "software_controllers/iq/channelizer.h"
#include "software_controllers/iq/iq_charts.h"
#include "software_controllers/iq/iq_format.h"
#include "software_controllers/test_chart.h"
#include "software_controllers/wefax/fax_demodulator.h"

namespace waveloom {
namespace {

constexpr double rate = 2'400'000;
// The frequency in the middle of the stream. At 2 400 000 complex samples a second the stream
// reaches 1200 kHz to either side, from 6800 to 9200 kHz.
constexpr double centre_khz = 8000;
using Clock = std::chrono::steady_clock;

// Reads the figure after the six characters of "VmRSS:". stol skips the blanks before the number
// and stops at the unit after it. Gives 0 when the file or the field is not there.
long rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return 0;
}

// A loop of stream: eight short charts side by side, started apart, in noise.
std::string stream_loop() {
  std::vector<IqChart> charts;
  for (int i = 0; i < 8; ++i) {
    IqChart chart;
    // The stations lie 225.7 kHz apart, from 7100 kHz for the first to 8679.9 kHz for the last.
    // channels_of repeats this formula, and the two must change together or the channels miss
    // their stations.
    chart.khz = centre_khz - 900 + 225 * i + 0.7 * i;
    const Raster raster = test_chart(640, 24, i + 1);
    chart.picture = {640, 24, {}};
    // Row by row, with ink as 0 and paper as 1.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 640; ++x)
        chart.picture.grey.push_back(raster.inked(x, y) ? 0.0f : 1.0f);
    chart.sending.lpm = 240;
    // Each chart begins half a second after the one before, the last 3.5 s after the first.
    chart.sending.lead_seconds = 0.5 * i;
    chart.sending.start_seconds = 5;
    chart.sending.phasing_seconds = 6;
    chart.sending.stop_seconds = 2;
    chart.sending.black_seconds = 1;
    chart.sending.snr_db = 10;
    chart.sending.seed = static_cast<std::uint64_t>(i + 1);
    // The eight levels add up to 0.96, just under 1.
    chart.level = 0.12;
    charts.push_back(std::move(chart));
  }
  return encode_iq(iq_of_charts(charts, rate, centre_khz), IqFormat::cu8);
}

// The first eight channels sit on the stations of stream_loop. The others run from 7110 to 8720
// kHz in steps of 230 and fall between or beyond the stations, at least 10 kHz from the nearest.
std::vector<double> channels_of(int count) {
  std::vector<double> khz;
  for (int i = 0; i < count; ++i)
    khz.push_back(i < 8 ? centre_khz - 900 + 225 * i + 0.7 * i
                        : centre_khz - 1000 + 230 * (i - 8) + 110);  // empty ones
  return khz;
}

struct Run {
  double seconds_of_stream = 0;
  double cpu_seconds = 0;
  double channelizer_seconds = 0;
  long rows = 0;
};

// Counts only the calling thread's own CPU time, so waiting and other processes do not slow the
// figures. Work moved to another thread would go uncounted.
double thread_cpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// seconds of stream through `count` channels; memory told every minute.
Run receive(const std::string& loop, int count, double seconds, bool tell_memory) {
  // The lambda is called on the spot to turn kHz into offsets from the centre in Hz: 7100 kHz
  // becomes -900 000.
  Channelizer channelizer(rate, [&] {
    std::vector<double> offsets;
    for (double khz : channels_of(count))
      offsets.push_back((khz - centre_khz) * 1000);
    return offsets;
  }());
  // Demodulator c takes the audio of channel c, so they are made in the order of the offsets and
  // run at the channelizer's output rate.
  std::vector<std::unique_ptr<FaxDemodulator>> demodulators;
  for (int i = 0; i < count; ++i) {
    demodulators.push_back(std::make_unique<FaxDemodulator>(channelizer.output_rate()));
    demodulators.back()->find_lines_per_minute(120);  // as the controller does
  }
  IqDecoder decoder(IqFormat::cu8);
  std::vector<std::complex<float>> samples;
  std::vector<std::vector<float>> audio;
  // An even number, so a full piece holds whole samples: 131 072 of them, about 55 ms of stream.
  constexpr std::size_t piece = 262144;  // bytes a read, as from a pipe
  // Two bytes a sample, rounded to whole samples before doubling: 60 s make 288 000 000 bytes.
  const auto total = static_cast<std::size_t>(seconds * rate) * 2;
  Run run;
  const double start = thread_cpu();
  std::size_t at = 0, done = 0, next_minute = 0;
  while (done < total) {
    // A read stops at the loop's end, so the position lands exactly on the size and the remainder
    // below takes it back to 0. The piece there may be short. The loop must not be empty.
    const std::size_t bytes = std::min(piece, loop.size() - at);
    samples.clear();
    decoder.decode(loop.data() + at, bytes, samples);
    at = (at + bytes) % loop.size();
    done += bytes;
    // Clearing keeps the capacity, so the buffers are reused from piece to piece. On the first
    // pass there is nothing here yet; feed fills it.
    for (auto& one : audio)
      one.clear();
    // Only feed stands between the two readings, so the channelizer's share leaves out decoding
    // and demodulating.
    const double before = thread_cpu();
    channelizer.feed(samples.data(), samples.size(), audio);
    run.channelizer_seconds += thread_cpu() - before;
    for (std::size_t c = 0; c < audio.size(); ++c) {
      demodulators[c]->feed(audio[c].data(), audio[c].size());
      // Adds the number of events taken, of whatever kind.
      run.rows += static_cast<long>(demodulators[c]->take_events().size());
    }
    // Counted in samples, two bytes each. The first line comes after the first piece, then one for
    // every 144 000 000 samples. Flushing lets a long run be followed through a pipe.
    if (tell_memory && done / 2 >= next_minute) {
      std::printf("  %5.0f s of stream: %ld KiB resident\n",
                  static_cast<double>(done / 2) / rate, rss_kib());
      std::fflush(stdout);
      next_minute += static_cast<std::size_t>(60 * rate);
    }
  }
  run.cpu_seconds = thread_cpu() - start;
  run.seconds_of_stream = static_cast<double>(total / 2) / rate;
  return run;
}

// What one channel costs the plain way: mixed down, filtered by the same
// length of FIR and decimated, computing only the samples kept.
double mixer_and_fir_seconds(const std::string& loop, double seconds) {
  // Keeping one sample in 300 gives 8000 a second. The filter has 76 801 taps, 32 ms of stream;
  // the odd count gives it a middle tap, where t is exactly 0.
  const std::size_t decimation = 300, taps = 256 * decimation + 1;
  std::vector<float> filter(taps);
  for (std::size_t n = 0; n < taps; ++n) {
    const double t = static_cast<double>(n) - static_cast<double>(taps - 1) / 2;
    // A plain sinc low-pass with its cutoff at 1550 Hz. At t = 0 the quotient would be 0/0, so its
    // limit x is used.
    const double x = 2 * 1550 / rate;
    filter[n] = static_cast<float>(
        t == 0 ? x : std::sin(std::numbers::pi * x * t) / (std::numbers::pi * t));
  }
  IqDecoder decoder(IqFormat::cu8);
  std::vector<std::complex<float>> samples, mixed;
  // The rotation for one sample of a shift by 123 456 Hz. The cost is the same whatever the shift.
  const std::complex<double> turn = std::polar(1.0, 2 * std::numbers::pi * 123456 / rate);
  std::complex<double> phase = 1;
  float sink = 0;
  // Read after the filter is made, so its design is not charged to the channel.
  const double start = thread_cpu();
  const auto total = static_cast<std::size_t>(seconds * rate) * 2;
  std::size_t at = 0, done = 0;
  while (done < total) {
    const std::size_t bytes = std::min<std::size_t>(262144, loop.size() - at);
    samples.clear();
    decoder.decode(loop.data() + at, bytes, samples);
    at = (at + bytes) % loop.size();
    done += bytes;
    for (const auto& s : samples) {
      mixed.push_back(s * std::complex<float>(phase));
      phase *= turn;
    }
    // Repeated multiplying lets rounding pull the length away from 1, so it is set right once a
    // piece.
    phase /= std::abs(phase);
    std::size_t used = 0;
    for (std::size_t out = 0; out + taps <= mixed.size(); out += decimation) {
      std::complex<float> sum = 0;
      for (std::size_t n = 0; n < taps; ++n)
        sum += mixed[out + n] * filter[n];
      sink += sum.real();
      // Where the next window starts. What lies before it is erased and the rest waits for the
      // next piece: from a first piece of 131 072 samples come 181 outputs, 54 300 samples go and
      // 76 772 stay.
      used = out + decimation;
    }
    mixed.erase(mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(used));
  }
  // Using the sum keeps the filter loop from being optimised away; times 0, its arbitrary value
  // stays out of the report.
  std::printf("  (%g)\n", static_cast<double>(sink) * 0);
  return thread_cpu() - start;
}

// Channels with nothing in them through a long stream of fresh noise at
// 250 000 samples a second: the pictures they start, which should be none.
void hour_of_noise(double seconds) {
  constexpr double noise_rate = 250'000;
  const std::vector<double> offsets = {-90000, -30000, 30000, 90000};
  Channelizer channelizer(noise_rate, offsets);
  std::vector<std::unique_ptr<FaxDemodulator>> demodulators;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    demodulators.push_back(std::make_unique<FaxDemodulator>(channelizer.output_rate()));
    demodulators.back()->find_lines_per_minute(120);
  }
  // A fixed start makes every run hear the same noise. It must not be 0, since the shifts and
  // exclusive ors below would then give 0 for ever.
  std::uint64_t state = 88172645463325252ull;
  const auto uniform = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2 to the 53rd.
    // The added half keeps the result above 0, where the logarithm below would be infinite.
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  };
  std::vector<std::complex<float>> samples(65536);
  std::vector<std::vector<float>> audio;
  long starts = 0, rows = 0;
  const double start = thread_cpu();
  // Goes by whole blocks of 65 536 samples, about 0.26 s, so the last may run past the time asked
  // for.
  for (double done = 0; done < seconds;
       done += static_cast<double>(samples.size()) / noise_rate) {
    for (auto& sample : samples) {
      // Gaussian, by Box and Muller, a tenth of full scale.
      const double radius = 0.1 * std::sqrt(-2 * std::log(uniform()));
      sample = std::complex<float>(std::polar(radius, 2 * std::numbers::pi * uniform()));
    }
    for (auto& one : audio)
      one.clear();
    channelizer.feed(samples.data(), samples.size(), audio);
    for (std::size_t c = 0; c < audio.size(); ++c) {
      demodulators[c]->feed(audio[c].data(), audio[c].size());
      for (const FaxEvent& event : demodulators[c]->take_events()) {
        starts += event.kind == FaxEvent::Kind::picture_start;
        rows += event.kind == FaxEvent::Kind::row;
      }
    }
  }
  std::printf(
      "%zu empty channels, %.0f s of noise: %ld pictures started, %ld rows (%.1f s of "
      "CPU)\n",
      offsets.size(), seconds, starts, rows, thread_cpu() - start);
}

}  // namespace
}  // namespace waveloom

int main(int argc, char** argv) {
  using namespace waveloom;
  // Sets the length of both the noise run and the memory run. stod throws when the argument is not
  // a number.
  const double long_seconds = argc > 1 ? std::stod(argv[1]) : 3600;
  // One core: the channels' programs would share it.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);

  std::printf("making the stream loop...\n");
  const std::string loop = stream_loop();
  std::printf("loop: %.1f s of stream, %zu MB of cu8\n",
              static_cast<double>(loop.size() / 2) / rate, loop.size() >> 20);
  std::printf("channels  times real time  channelizer share  rows\n");
  // Each count gets the same 60 s of stream, so the runs differ only in their channels. 60 s of
  // stream in 6 s of CPU time would print as 10.0.
  for (int count : {1, 2, 4, 8, 16}) {
    const Run run = receive(loop, count, 60, false);
    std::printf("%8d  %15.1f  %16.0f %%  %ld\n", count,
                run.seconds_of_stream / run.cpu_seconds,
                100 * run.channelizer_seconds / run.cpu_seconds, run.rows);
  }
  const double fir = mixer_and_fir_seconds(loop, 10);
  std::printf("one channel by mixer and FIR decimator: %.1f times real time\n", 10 / fir);
  hour_of_noise(long_seconds);
  std::printf("memory over %.0f s of stream, 8 channels:\n", long_seconds);
  // The loop is already in memory here, so it is part of both figures and their difference shows
  // the growth while receiving.
  const long before = rss_kib();
  const Run run = receive(loop, 8, long_seconds, true);
  std::printf(
      "8 channels: %.1f times real time; %ld KiB resident at the start, %ld at the end\n",
      run.seconds_of_stream / run.cpu_seconds, before, rss_kib());
  return 0;
}
