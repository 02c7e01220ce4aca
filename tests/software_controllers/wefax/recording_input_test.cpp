// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/recording_input.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include "app/launch.h"
#include "software_controllers/wefax/fax_fixtures.h"
#include "support/files.h"

namespace waveloom {
namespace {

using testing::differing_share;
using testing::grey_chart;
using testing::received_pictures;
using testing::short_transmission;

// Checks that RecordingReader and RecordingInput play many layouts and formats, refuse what is no
// recording with a one-line reason, and keep to the clock. The WAV files are put together here
// byte by byte, numbers with the low byte first, so that a test can also write headers that are
// wrong or claim too much; the other formats are written through libsndfile. The chart tests go
// the whole way round: a chart becomes fax audio, the audio a recording, and the recording is
// played, received and compared with the chart. An input gives nothing until play_from has set its
// start, and after that what is due at the time passed to take.
std::string little(std::int64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  return out;
}

// A WAV file of this layout; data_size 0 writes the true size.
std::string wav_bytes(int format, int channels, int rate, int bits,
                      const std::string& data, std::uint32_t data_size = 0) {
  // Bytes in one sample of every channel together: 4 for 16-bit stereo. The division is whole, so
  // the 4-bit mono header of the refusal test gets 0.
  const int block = channels * bits / 8;
  std::string fmt = little(format, 2) + little(channels, 2) + little(rate, 4) +
                    little(rate * block, 4) + little(block, 2) + little(bits, 2);
  // A LIST chunk stands between the format and the data, so a reader must skip chunks it has no
  // use for. Its 3 bytes are followed by a padding byte that its size leaves out, as RIFF chunks
  // start at even offsets.
  std::string out =
      "WAVEfmt " + little(16, 4) + fmt + "LIST" + little(3, 4) + "abc" +
      std::string(1, '\0') + "data" +
      little(data_size ? data_size : static_cast<std::int64_t>(data.size()), 4) + data;
  // The outer size comes from the bytes really there, so a false data_size shows in the data chunk
  // alone.
  return "RIFF" + little(static_cast<std::int64_t>(out.size()), 4) + out;
}

// Samples in the given layout: each one on every channel.
std::string samples_as(const std::vector<float>& samples, int format, int channels,
                       int bits) {
  std::string data;
  for (const float sample : samples) {
    for (int c = 0; c < channels; ++c) {
      // Format 3 is floating point: the sample's bits are stored as they are, and bits is taken to
      // be 32.
      if (format == 3) {
        std::uint32_t word;
        std::memcpy(&word, &sample, 4);
        data += little(word, 4);
      } else if (bits == 8) {
        // 8-bit WAV samples are unsigned around 128: 0 gives 128, 0.5 gives 192 and -1 gives 1.
        data += little(static_cast<std::uint32_t>(std::lround(sample * 127 + 128)), 1);
      } else {
        // The largest value of the width, 32767 for 16 bits. A sample of -0.5 becomes -16384, and
        // its low bytes in two's complement are 00 C0.
        const double top = std::ldexp(1.0, bits - 1) - 1;
        data += little(static_cast<std::uint32_t>(
                           static_cast<std::int32_t>(std::lround(sample * top))),
                       bits / 8);
      }
    }
  }
  return data;
}

// Writes the bytes under this name and returns the path. The directory is shared by all calls and
// lasts until the program exits, so a path stays good after the call, but a second file of the
// same name goes to the same place.
std::string file_of(const std::string& name, const std::string& bytes) {
  static const TemporaryDirectory scratch;
  put(scratch / name, bytes);
  return (scratch / name).string();
}

// The message with which a file of these bytes is refused. Only std::invalid_argument is caught;
// another exception fails the calling test.
std::string refusal(const std::string& bytes) {
  try {
    RecordingInput input(file_of("bad.wav", bytes));
  } catch (const std::invalid_argument& refused) {
    return refused.what();
  }
  return "";
}

// The samples as a file of another format, written by the library itself.
std::string file_through_library(const std::string& name,
                                 const std::vector<float>& samples, int rate,
                                 int format) {
  // Makes the file first just to get its path; sf_open then writes it anew.
  const std::string path = file_of(name, "");
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << name << ": " << sf_strerror(nullptr);
  // Counts in frames, which equal samples here because there is one channel.
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  // Closing writes out what the encoder still holds and completes the header, so it must come
  // before the file is read.
  sf_close(file);
  return path;
}

// The chart played from a recording, and how much of it came back wrong.
double chart_error_from(RecordingInput input, const GreyPicture& chart) {
  // Sets the start of the playing clock; before this, take gives nothing.
  input.play_from(0);
  std::vector<float> audio;
  // The time asked for, 1000 seconds, lies far beyond the end of these recordings. Take is
  // repeated until it comes back empty, so the audio may arrive in pieces.
  for (std::vector<float> more; !(more = input.take(1'000'000'000)).empty();)
    audio.insert(audio.end(), more.begin(), more.end());
  EXPECT_TRUE(input.ended());
  const auto pictures = received_pictures(audio, input.sample_rate());
  // No picture, or more than one, counts as wholly wrong, so it fails each caller's limit of 0.03.
  return pictures.size() == 1 ? differing_share(chart, pictures[0]) : 1.0;
}

TEST(RecordingInput, EveryCommonLayoutPlaysTheChart) {
  struct Layout {
    int format, channels, rate, bits;
  };
  const GreyPicture chart = grey_chart(452, 20);
  for (const Layout layout :
       {Layout{1, 1, 8000, 8}, Layout{1, 2, 11025, 16}, Layout{1, 1, 9600, 24},
        Layout{3, 2, 22050, 32}, Layout{1, 1, 16000, 16}, Layout{1, 2, 7350, 16}}) {
    FaxTransmission sending = short_transmission();
    // The audio is made at the rate the header will name; otherwise the chart would play too fast
    // or too slow.
    sending.sample_rate = layout.rate;
    const std::string path = file_of(
        "layout.wav", wav_bytes(layout.format, layout.channels, layout.rate, layout.bits,
                                samples_as(fax_audio(chart, sending), layout.format,
                                           layout.channels, layout.bits)));
    EXPECT_LT(chart_error_from(RecordingInput(path), chart), 0.03)
        << layout.rate << " Hz " << layout.bits << " bits";
  }
}

TEST(RecordingInput, OtherFormatsAndRecordingsInMemoryPlayTheChart) {
  const GreyPicture chart = grey_chart(452, 20);
  FaxTransmission sending = short_transmission();
  sending.sample_rate = 11025;
  const std::vector<float> audio = fax_audio(chart, sending);
  const struct {
    const char* name;
    int format;
  } formats[] = {{"chart.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                 {"chart.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                 {"chart.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                 {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM}};
  for (const auto& format : formats) {
    const std::string path =
        file_through_library(format.name, audio, 11025, format.format);
    EXPECT_LT(chart_error_from(RecordingInput(path), chart), 0.03) << format.name;
  }
  const std::string wav = wav_bytes(1, 1, 11025, 16, samples_as(audio, 1, 1, 16));
  // The bytes are given directly here, and "held" takes the place of a path in messages.
  EXPECT_LT(chart_error_from(RecordingInput(RecordingReader(wav, "held")), chart), 0.03);
}

TEST(RecordingInput, AFileThatIsNoRecordingSaysWhy) {
  using namespace std::string_literals;
  const std::string pcm = samples_as({0.5f, -0.5f}, 1, 1, 16);
  struct Case {
    std::string bytes;
    const char* reason;
  };
  // The literals with zero bytes inside need the s suffix, or they would end at the first zero.
  // The WAV cut to 30 bytes stops within its format chunk: 20 bytes come before that chunk's
  // contents, so 10 of its 16 are left.
  for (const Case& c : std::vector<Case>{
           {"", "not a recording"},
           {"hello, world", "not a recording"},
           {"RIFF\x10\0\0\0AVI LIST"s, "not a recording"},
           {"RIFF\x10\0\0\0WAVEdata\0\0\0\0"s, "not a recording"},
           {wav_bytes(1, 1, 8000, 16, pcm).substr(0, 30), "not a recording"},
           {wav_bytes(2, 1, 8000, 4, pcm), "not a recording"},
           {wav_bytes(1, 0, 8000, 16, pcm), "not a recording"},
           {wav_bytes(1, 1, 0, 16, pcm), "not a recording"},
           {wav_bytes(1, 1, 4000, 16, pcm), "too low for fax audio"},
           {wav_bytes(1, 1, 2'000'000, 16, pcm), "sample rate no recording has"}}) {
    const std::string refused = refusal(c.bytes);
    EXPECT_NE(refused.find(c.reason), std::string::npos)
        << refused << " for " << c.reason;
    // The reason must fit on one line, as the launch test below expects of a whole error message.
    EXPECT_EQ(refused.find('\n'), std::string::npos) << refused;
  }
  try {
    RecordingReader("hello, world", "held");
    ADD_FAILURE() << "text taken for a recording";
  } catch (const std::invalid_argument& refused) {
    // rfind from position 0 looks at the start only: the name must come first, then the reason.
    EXPECT_EQ(std::string(refused.what()).rfind("held: not a recording", 0), 0u);
  }
  try {
    RecordingReader("/no/such/file.wav");
    ADD_FAILURE() << "a missing file taken for a recording";
  } catch (const std::invalid_argument& refused) {
    EXPECT_STREQ(refused.what(), "/no/such/file.wav: no such file");
  }
  // A FIFO no one writes to is refused at once, not waited on for ever.
  const TemporaryDirectory dir;
  const auto fifo = dir / "live.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that opened
    // first and looked at the kind of file later would hang here rather than fail.
    RecordingInput input(fifo.string());
    ADD_FAILURE() << "a FIFO taken for a recording";
  } catch (const std::invalid_argument& refused) {
    EXPECT_NE(std::string(refused.what()).find("not a regular file"), std::string::npos);
  }
}

TEST(RecordingInput, ADataChunkCutShortPlaysAsFarAsItGoes) {
  // Claims a second of audio, holds 3 samples and half of a fourth.
  const std::string data = samples_as({0.5f, -0.5f, 0.25f, 0.75f}, 1, 1, 16);
  // Four 16-bit samples are 8 bytes; 7 are kept, under a header that claims 16000.
  RecordingInput input(
      file_of("cut.wav", wav_bytes(1, 1, 8000, 16, data.substr(0, 7), 16000)));
  input.play_from(0);
  // Two seconds is past even the claimed length, so only the missing data can limit what comes.
  const std::vector<float> audio = input.take(2'000'000);
  ASSERT_EQ(audio.size(), 3u);
  // A 16-bit step is about 0.00003, so the tolerance leaves room for rounding but not for a wrong
  // scale.
  EXPECT_NEAR(audio[1], -0.5, 1e-4);
  EXPECT_TRUE(input.ended());
  // With the recording over nothing more is due, and a clock that waits for the next event is not
  // held up.
  EXPECT_FALSE(input.next_due_us());
}

TEST(RecordingReader, ReadInPiecesOfAnySizeGivesTheSamplesReadWhole) {
  // Longer than the blocks the library is read in, mono and stereo.
  std::vector<float> samples(10'000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * 0.9);
  for (const int channels : {1, 2}) {
    const std::string path =
        file_of("pieces.wav",
                wav_bytes(1, channels, 8000, 16, samples_as(samples, 1, channels, 16)));
    // Asks for five samples more than there are: the read must stop at the end and not fill up.
    const std::vector<float> whole = RecordingReader(path).read(samples.size() + 5);
    ASSERT_EQ(whole.size(), samples.size());
    RecordingReader pieces(path);
    std::vector<float> got;
    // The sizes run 0, 3, 24, 171, 1200, 3403, 3824 and so on. Reading 0 must neither lose samples
    // nor count as the end.
    for (std::size_t n = 0; !pieces.at_end(); n = (n * 7 + 3) % 5000) {
      const std::vector<float> more = pieces.read(n);
      got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(got == whole) << channels << " channels";
  }
}

TEST(RecordingInput, PlaysByTheClockFromTheStart) {
  // 8000 bytes of 0x80 are one second of silence in 8 bits.
  RecordingInput input(
      file_of("clock.wav", wav_bytes(1, 1, 8000, 8, std::string(8000, '\x80'))));
  EXPECT_TRUE(input.take(5'000'000).empty());  // not yet playing
  input.play_from(1'000'000);
  // A quarter of a second after the start, 2000 of the 8000 samples are due.
  EXPECT_EQ(input.take(1'250'000).size(), 2000u);
  // The next piece is due 50 ms after the time of the last take.
  EXPECT_EQ(input.next_due_us(), 1'300'000);
  // Long after the end, just the 6000 samples not yet taken are left.
  EXPECT_EQ(input.take(9'000'000).size(), 6000u);
  EXPECT_TRUE(input.ended());
}

TEST(WefaxLaunch, ABadRecordingOrOptionIsOneLineAndStatus2) {
  const std::string text = file_of("text.wav", "not audio");
  for (const std::string& com1 : std::vector<std::string>{
           "wefax:file=/no/such/file.wav", "wefax:file=" + text, "wefax:", "wefax:file",
           "wefax:file=" + text + ",colour=red", "wefax:stdin=100", "wefax:stdin",
           "wefax:afc=maybe,stdin", "wefax:lpm=100,stdin", "wefax:lpm=fast,stdin"}) {
    std::ostringstream out, err;
    EXPECT_EQ(launch({"--video=headless", "--com1=" + com1}, out, err), 2) << com1;
    const std::string line = err.str();
    // Exactly one newline: both silence and a message of several lines fail.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_NE(line.find("--com1=wefax:"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace waveloom
