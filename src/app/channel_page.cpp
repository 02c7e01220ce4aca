// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/channel_page.h"

#include <fstream>
#include <sstream>

#include "station/archive_index.h"

namespace waveloom {
namespace {

// Shows several radio channels as one gallery page. Each channel has a snapshot of its own, and a
// background thread regularly turns the snapshots, with the charts new in each channel's folder,
// into entries of stations_, which the single server reads. The first channel's snapshot backs the
// page itself, so it also carries the spectrum of whichever channel is picked. lock_ covers a
// relay pass, while stop_lock_ covers only the stop flag, so a stop can be requested during a
// pass.
std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return in.bad() ? std::nullopt : std::optional(text.str());
}

// Default stream formatting drops trailing zeros and keeps six significant digits: 8040.0 becomes
// "8040" and 7878.1 stays "7878.1".
std::string number_text(double khz) {
  std::ostringstream text;
  text << khz;
  return text.str();
}

}  // namespace

// Needs at least one channel, since the first names the site and backs the page. The snapshots
// come before the server and the callback that point to them.
ChannelPage::ChannelPage(std::vector<Channel> channels, GalleryServer::Options served,
                         std::chrono::milliseconds relay_every)
    : channels_(std::move(channels)), published_seen_(channels_.size(), 0) {
  for (std::size_t c = 0; c < channels_.size(); ++c)
    snapshots_.push_back(std::make_unique<GallerySnapshot>());
  served.remote = &stations_;
  served.site = channels_.front().name;
  served.pick = [this](const std::string& name) { return pick(name); };
  stations_.on_change(
      [snapshot = snapshots_.front().get()] { snapshot->remote_changed(); });
  server_ = std::make_unique<GalleryServer>(*snapshots_.front(),
                                            channels_.front().archive, std::move(served));
  // Started last, because run() uses everything set up above.
  thread_ = std::thread([this, relay_every] { run(relay_every); });
}

ChannelPage::~ChannelPage() {
  {
    // Setting the flag under the lock keeps the notification from falling between run()'s check of
    // the flag and its wait.
    const std::lock_guard hold(stop_lock_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
  server_.reset();
}

// Rows of channels that are not picked are dropped. The picked one's go to the first snapshot,
// whichever channel that is.
void ChannelPage::spectrum(std::size_t c, SpectrumView row) {
  if (c == picked_.load())
    snapshots_.front()->set_spectrum(std::move(row));
}

bool ChannelPage::pick(const std::string& name) {
  for (std::size_t c = 0; c < channels_.size(); ++c) {
    if (channels_[c].name == name) {
      picked_ = c;
      return true;
    }
  }
  return false;
}

std::string ChannelPage::status_of(std::size_t c) {
  GallerySnapshot::Reader fresh;
  const std::string status =
      snapshots_[c]->changes_for(fresh, std::chrono::milliseconds(0), 0).status_json;
  // The snapshot's own object is spliced in without its opening brace: {"a": 1} is appended as ,
  // "a": 1} and closes the whole. An empty {} is replaced by a closing brace, which avoids a
  // trailing comma.
  return "{\"online\": true, \"channel_khz\": " + number_text(channels_[c].khz) +
         ", \"picked\": " + (c == picked_.load() ? "true" : "false") +
         (status.size() > 2 ? ", " + status.substr(1) : std::string("}"));
}

void ChannelPage::relay(std::int64_t now_us) {
  const std::lock_guard hold(lock_);
  for (std::size_t c = 0; c < channels_.size(); ++c) {
    const Channel& channel = channels_[c];
    stations_.put_status(channel.name, status_of(c), now_us);
    // The first channel's charts are the page's own.
    const std::vector<std::string> published =
        snapshots_[c]->published_since(published_seen_[c]);
    if (c == 0 || !channel.archive)
      continue;
    for (const std::string& png : published) {
      if (!chart_png_name(png))
        continue;
      // For "x.png" the stem is "x", which leads to "x.json" and "x-thumb.png". The image and the
      // record are both required, the thumbnail is not.
      const std::string stem = png.substr(0, png.size() - 4);
      const auto image = read_file(*channel.archive / png);
      const auto record = read_file(*channel.archive / (stem + ".json"));
      if (!image || !record)
        continue;
      stations_.put_part(channel.name, stem, "png", *image);
      if (const auto thumb = read_file(*channel.archive / (stem + "-thumb.png")))
        stations_.put_part(channel.name, stem, "thumb", *thumb);
      // Last: a chart is listed once its record has come.
      stations_.put_part(channel.name, stem, "record", *record);
    }
  }
}

void ChannelPage::run(std::chrono::milliseconds every) {
  std::unique_lock hold(stop_lock_);
  while (!stopping_) {
    // The lock is released for the relay, so the destructor can set the flag without waiting for
    // file reads.
    hold.unlock();
    relay(std::chrono::duration_cast<std::chrono::microseconds>(
              std::chrono::system_clock::now().time_since_epoch())
              .count());
    hold.lock();
    stop_.wait_for(hold, every, [this] { return stopping_; });
  }
}

}  // namespace waveloom
