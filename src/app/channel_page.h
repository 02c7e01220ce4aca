// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "station/gallery_server.h"
#include "station/gallery_snapshot.h"
#include "station/remote_stations.h"

namespace waveloom {

// One gallery for every channel of an IQ stream. The first channel is the
// page's own station; every channel's status (with "channel_khz" and
// "picked") is listed as a station named by its frequency, and the other
// channels' charts are shown the way other stations' are, under
// /remote/8040kHz/. The page follows the picked channel's spectrum (its
// waterfall): /api/pick?channel=8040kHz picks one.
class ChannelPage {
 public:
  struct Channel {
    std::string name;  // "8040kHz"
    double khz = 0;
    std::optional<std::filesystem::path> archive;  // the channel's folder
  };

  // Starts serving at once; throws std::runtime_error as GalleryServer does.
  ChannelPage(std::vector<Channel> channels, GalleryServer::Options served,
              std::chrono::milliseconds relay_every = std::chrono::milliseconds(500));
  ~ChannelPage();
  ChannelPage(const ChannelPage&) = delete;
  ChannelPage& operator=(const ChannelPage&) = delete;

  // What channel c's station shows.
  GallerySnapshot& snapshot(std::size_t c) { return *snapshots_[c]; }
  // Channel c's spectrum: to the page when it is the picked one.
  void spectrum(std::size_t c, SpectrumView row);
  // Picks a channel by its name; false for none of them.
  bool pick(const std::string& name);
  int port() const { return server_->port(); }
  // Hands every channel's status and new charts to the page now; the page's
  // thread does it every relay_every.
  void relay(std::int64_t now_us);

 private:
  void run(std::chrono::milliseconds every);
  std::string status_of(std::size_t c);

  const std::vector<Channel> channels_;
  std::vector<std::unique_ptr<GallerySnapshot>> snapshots_;
  std::vector<std::uint64_t> published_seen_;
  std::atomic<std::size_t> picked_{0};
  RemoteStations stations_;
  std::unique_ptr<GalleryServer> server_;
  std::mutex lock_;  // the relay, from its thread or a caller
  std::mutex stop_lock_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace waveloom
