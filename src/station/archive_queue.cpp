// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive_queue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "station/archive_salvage.h"

namespace waveloom {
namespace {

// The time of the call being replayed, for the archive on its thread.
class StampClock : public UtcClock {
 public:
  std::int64_t utc_us() const override { return utc_us_; }
  void set(std::int64_t utc_us) { utc_us_ = utc_us; }

 private:
  std::int64_t utc_us_ = 0;
};

// A grey event as queued: grey rows let go are only counted, and come back
// as white rows of their width.
struct GreyStep {
  GreyEvent event;
  std::size_t lost_rows = 0;
  std::size_t width = 0;
};

// The grey rows taken on the reception's thread, handed to the archive at
// the same points of its work as they would have been there.
class ReplayedGrey : public GreySource {
 public:
  std::vector<GreyEvent> take_grey() override { return std::exchange(waiting_, {}); }
  // The white rows put in for rows let go.
  std::size_t add(std::vector<GreyStep>& steps) {
    std::size_t lost = 0;
    for (GreyStep& step : steps) {
      if (step.lost_rows == 0) {
        waiting_.push_back(std::move(step.event));
        continue;
      }
      lost += step.lost_rows;
      for (std::size_t row = 0; row < step.lost_rows; ++row)
        waiting_.push_back({false, std::vector<float>(step.width, 1.0f)});
    }
    return lost;
  }

 private:
  std::vector<GreyEvent> waiting_;
};

std::string seconds_text(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(wait.count()) / 1000);
  return text;
}

std::size_t grey_bytes(const GreyStep& step) {
  return step.event.grey.size() * sizeof(float);
}

}  // namespace

struct ArchiveQueue::Event {
  enum class Kind { entry, started, line, broken, lost, ended, stopped };
  Kind kind = Kind::line;
  std::int64_t utc_us = 0;
  std::vector<GreyStep> grey;  // taken just before the call
  Bytes line;
  std::optional<double> snr_db;  // the signal's as the line came
  bool partial = false;          // the controller's picture began mid-chart
  long lost = 0;                 // lines let go
  std::unique_ptr<WatchedPicture> picture;
  std::unique_ptr<ScheduleEntry> entry;  // null: between entries
  std::size_t bytes = 0;                 // counted against most_bytes
};

struct ArchiveQueue::Core {
  Core(std::unique_ptr<ArchiveFolder> folder_taken, const Archive::Options& options)
      : folder(std::move(folder_taken)) {
    archive.emplace(*folder, stamps, said, options);
    archive->set_grey_source(&grey);
    archive->on_published([this](const std::string& name) {
      const std::lock_guard guard(lock);
      if (published)
        published(name);
    });
  }

  // The archive's thread alone.
  std::unique_ptr<ArchiveFolder> folder;
  StampClock stamps;
  ReplayedGrey grey;
  std::ostringstream said;
  std::optional<Archive> archive;

  // Under the lock.
  std::mutex lock;
  std::condition_variable wake;     // the archive's thread: work or the end
  std::condition_variable settled;  // the reception's: caught up or finished
  std::deque<Event> events;
  std::size_t bytes = 0;
  std::size_t lines = 0;  // line events queued
  bool busy = false;      // an event or a retry is under way
  bool closing = false;
  bool finished = false;    // the archive's thread is done
  bool letting_go = false;  // the queue ran full and is not down to half yet
  std::size_t unfinished = 0;
  std::string reports;  // for errors, on the reception's thread
  std::function<void(const std::string&)> published;

  void apply(Event& event) {
    stamps.set(event.utc_us);
    if (const std::size_t white = grey.add(event.grey))
      said << "waveloom-fax: archive: the disk fell behind: " << white
           << " grey row(s) were let go and are white\n";
    switch (event.kind) {
      case Event::Kind::entry:
        archive->set_entry(event.entry.get());
        break;
      case Event::Kind::started:
        archive->picture_started(*event.picture);
        break;
      case Event::Kind::line:
        archive->set_signal(event.snr_db);
        archive->set_partial(event.partial);
        archive->line_stored(event.line);
        break;
      case Event::Kind::broken:
        archive->line_broken();
        break;
      case Event::Kind::lost:
        archive->lines_lost(event.lost);
        break;
      case Event::Kind::ended:
        archive->picture_ended();
        break;
      case Event::Kind::stopped:
        archive->reception_stopped();
        break;
    }
  }

  // Does one piece of work with the lock let go meanwhile.
  template <typename Work>
  void step(std::unique_lock<std::mutex>& guard, Work work) {
    busy = true;
    guard.unlock();
    try {
      work();
    } catch (const std::exception& failure) {
      said << "waveloom-fax: archive: " << failure.what() << "\n";
    }
    std::string text = said.str();
    said.str("");
    guard.lock();
    reports += text;
    unfinished = archive ? archive->unfinished() : 0;
    busy = false;
    if (events.empty())
      settled.notify_all();
  }

  void run(std::chrono::milliseconds retry_every) {
    std::unique_lock guard(lock);
    // What an earlier run left under way, before anything of this one.
    step(guard, [&] { said << salvage_report(salvage_leftovers(*folder)); });
    for (;;) {
      if (events.empty() && !closing) {
        if (unfinished > 0)
          wake.wait_for(guard, retry_every);
        else
          wake.wait(guard);
      }
      if (!events.empty()) {
        Event event = std::move(events.front());
        events.pop_front();
        bytes -= event.bytes;
        lines -= event.kind == Event::Kind::line;
        step(guard, [&] {
          apply(event);
          event = Event{};  // let go of its memory without the lock
        });
      } else if (closing) {
        break;
      } else if (unfinished > 0) {
        step(guard, [&] { archive->retry(); });
      }
    }
    // What could still be finished is, and the rest is told.
    step(guard, [&] { archive.reset(); });
    finished = true;
    settled.notify_all();
  }

  // Whether bytes more may go in; reports when the queue runs full.
  bool room_for(std::size_t more, std::size_t most) {
    if (letting_go && bytes <= most / 2)
      letting_go = false;
    if (!letting_go && bytes + more > most) {
      letting_go = true;
      reports += "waveloom-fax: archive: the disk is " + std::to_string(bytes >> 10) +
                 " KiB behind; lines are let go until it catches up\n";
    }
    return !letting_go;
  }
};

ArchiveQueue::ArchiveQueue(std::unique_ptr<ArchiveFolder> folder, const UtcClock& clock,
                           std::ostream& errors, Archive::Options archive,
                           Options options)
    : core_(std::make_shared<Core>(std::move(folder), archive)),
      clock_(clock),
      errors_(errors),
      options_(options) {
  // The thread shares the core: should it outlive us, stuck on the disk,
  // what it touches stays.
  worker_ =
      std::thread([core = core_, every = options_.retry_every] { core->run(every); });
}

ArchiveQueue::~ArchiveQueue() {
  bool finished = false;
  {
    std::unique_lock guard(core_->lock);
    core_->closing = true;
    core_->wake.notify_one();
    finished = core_->settled.wait_for(guard, options_.end_wait,
                                       [&] { return core_->finished; });
    if (!finished) {
      // Nothing it would tell outlasts us.
      core_->published = nullptr;
      core_->reports +=
          "waveloom-fax: archive: the archive folder did not answer for " +
          seconds_text(options_.end_wait) + ": " + std::to_string(core_->lines) +
          " line(s) still queued; the pictures under way are not finished\n";
    }
  }
  if (finished)
    worker_.join();
  else
    worker_.detach();
  report();
}

void ArchiveQueue::on_published(std::function<void(const std::string&)> published) {
  const std::lock_guard guard(core_->lock);
  core_->published = std::move(published);
}

void ArchiveQueue::push(Event event, bool holds_a_line) {
  event.utc_us = clock_.utc_us();
  if (grey_source_)
    for (GreyEvent& grey : grey_source_->take_grey())
      event.grey.push_back({std::move(grey)});
  const std::lock_guard guard(core_->lock);
  Core& core = *core_;
  // What the event holds is counted as it goes in, so that the rows of one
  // event see those before them.
  event.bytes = sizeof(Event);
  core.bytes += event.bytes;
  // Grey rows past the bound are let go; a picture's start is kept.
  std::vector<GreyStep> kept;
  for (GreyStep& step : event.grey) {
    if (!step.event.picture_start &&
        !core.room_for(grey_bytes(step), options_.most_bytes)) {
      if (kept.empty() || kept.back().lost_rows == 0)
        kept.push_back({{}, 0, step.event.grey.size()});
      ++kept.back().lost_rows;
      continue;
    }
    event.bytes += grey_bytes(step);
    core.bytes += grey_bytes(step);
    kept.push_back(std::move(step));
  }
  event.grey = std::move(kept);
  if (holds_a_line && !core.room_for(event.line.size(), options_.most_bytes)) {
    event.kind = Event::Kind::lost;
    event.line.clear();
    event.lost = 1;
    const bool starts_grey =
        std::any_of(event.grey.begin(), event.grey.end(),
                    [](const GreyStep& s) { return s.event.picture_start; });
    if (!core.events.empty() && core.events.back().kind == Event::Kind::lost &&
        !starts_grey) {
      // One more line of the run let go, in the event that holds the run.
      Event& last = core.events.back();
      ++last.lost;
      for (GreyStep& step : event.grey)
        last.grey.push_back(std::move(step));
      last.bytes += event.bytes - sizeof(Event);
      core.bytes -= sizeof(Event);
      return;
    }
  }
  event.bytes += event.line.size();
  core.bytes += event.line.size();
  core.lines += event.kind == Event::Kind::line;
  core.events.push_back(std::move(event));
  core.wake.notify_one();
}

void ArchiveQueue::set_entry(const ScheduleEntry* entry) {
  Event event;
  event.kind = Event::Kind::entry;
  if (entry)
    event.entry = std::make_unique<ScheduleEntry>(*entry);
  push(std::move(event), false);
}

void ArchiveQueue::picture_started(const WatchedPicture& picture) {
  Event event;
  event.kind = Event::Kind::started;
  event.picture = std::make_unique<WatchedPicture>(picture);
  push(std::move(event), false);
}

void ArchiveQueue::line_stored(const Bytes& line) {
  Event event;
  event.kind = Event::Kind::line;
  event.line = line;
  event.snr_db = snr_db_;
  event.partial = partial_;
  push(std::move(event), true);
}

void ArchiveQueue::line_broken() {
  Event event;
  event.kind = Event::Kind::broken;
  push(std::move(event), false);
}

void ArchiveQueue::picture_ended() {
  Event event;
  event.kind = Event::Kind::ended;
  push(std::move(event), false);
}

void ArchiveQueue::reception_stopped() {
  Event event;
  event.kind = Event::Kind::stopped;
  push(std::move(event), false);
  if (!caught_up(options_.stop_wait)) {
    const std::lock_guard guard(core_->lock);
    core_->reports +=
        "waveloom-fax: archive: the disk is slow: " + std::to_string(core_->lines) +
        " line(s) are still to be written; they are kept\n";
  }
  report();
}

bool ArchiveQueue::caught_up(std::chrono::milliseconds most) {
  std::unique_lock guard(core_->lock);
  return core_->settled.wait_for(guard, most, [&] {
    return (core_->events.empty() && !core_->busy) || core_->finished;
  });
}

void ArchiveQueue::report() {
  std::string text;
  {
    const std::lock_guard guard(core_->lock);
    text = std::exchange(core_->reports, {});
  }
  errors_ << text;
}

}  // namespace waveloom
