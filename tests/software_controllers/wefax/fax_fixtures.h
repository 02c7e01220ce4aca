#pragma once

#include <vector>

#include "software_controllers/simulator/raster.h"
#include "software_controllers/wefax/fax_demodulator.h"
#include "software_controllers/wefax/fax_encoder.h"

namespace waveloom::testing {

// A small chart (inked dots black) as greys to send.
inline GreyPicture grey_chart(int width, int height, int number = 1) {
  const Raster chart = test_chart(width, height, number);
  GreyPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.grey.push_back(chart.inked(x, y) ? 0.0f : 1.0f);
  }
  return picture;
}

// A short transmission at a low rate, to keep tests quick.
inline FaxTransmission short_transmission() {
  FaxTransmission sending;
  sending.sample_rate = 8000;
  sending.phasing_seconds = 10;
  return sending;
}

using ReceivedPicture = std::vector<std::vector<float>>;

// Every picture the demodulator finds in the audio, fed in blocks.
inline std::vector<ReceivedPicture> received_pictures(const std::vector<float>& audio,
                                                      double rate, double lpm = 120,
                                                      FaxDemodulator* used = nullptr) {
  FaxDemodulator local(rate);
  FaxDemodulator& demodulator = used ? *used : local;
  demodulator.set_lines_per_minute(lpm);
  std::vector<ReceivedPicture> pictures;
  bool open = false;
  const auto take = [&] {
    for (FaxEvent& event : demodulator.take_events()) {
      if (event.kind == FaxEvent::Kind::picture_start) {
        pictures.emplace_back();
        open = true;
      } else if (event.kind == FaxEvent::Kind::row && open) {
        pictures.back().push_back(std::move(event.grey));
      } else if (event.kind == FaxEvent::Kind::picture_end) {
        open = false;
      }
    }
  };
  constexpr std::size_t block = 997;
  for (std::size_t at = 0; at < audio.size(); at += block) {
    demodulator.feed(audio.data() + at, std::min(block, audio.size() - at));
    take();
  }
  demodulator.finish();
  take();
  return pictures;
}

// The pictures of a transmission without start signal or phasing, received
// by a demodulator locked at its start.
inline std::vector<ReceivedPicture> locked_pictures(const GreyPicture& picture,
                                                    FaxTransmission sending,
                                                    FaxDemodulator& demodulator) {
  sending.start_seconds = sending.phasing_seconds = 0;
  demodulator.lock();
  return received_pictures(fax_audio(picture, sending), sending.sample_rate, sending.lpm,
                           &demodulator);
}

// The share of the picture's dots that come back the other colour, each row
// brought back to the picture's width and cut at mid grey; rows missing or
// extra count whole.
inline double differing_share(const GreyPicture& sent, const ReceivedPicture& rows) {
  long long differing = 0;
  const int height = std::max(sent.height, static_cast<int>(rows.size()));
  for (int y = 0; y < height; ++y) {
    if (y >= sent.height || y >= static_cast<int>(rows.size())) {
      differing += sent.width;
      continue;
    }
    const auto& row = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < sent.width; ++x) {
      const std::size_t from = row.size() * x / sent.width;
      const std::size_t to = row.size() * (x + 1) / sent.width;
      float sum = 0;
      for (std::size_t i = from; i < to; ++i)
        sum += row[i];
      const bool black = sum / static_cast<float>(to - from) < 0.5f;
      differing += black != (sent.at(x, y) < 0.5f);
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(sent.width) * height);
}

}  // namespace waveloom::testing
