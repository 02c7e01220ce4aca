// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "station/archive_index.h"
#include "station/gallery_snapshot.h"
#include "station/http_request.h"
#include "station/remote_stations.h"

namespace waveloom {

// Reads "[ADDR:]PORT"; the address is the loopback one when left out.
// Throws std::invalid_argument with a one-line reason.
std::pair<std::string, int> parse_serve_spec(const std::string& text);

// The live gallery: one page, the picture in progress pushed to it as
// server-sent events, the files of the archive, and what the page shows as
// one plain answer for a page that cannot follow. Read-only: GET and HEAD.
// One thread does all the network and file work without ever waiting on a
// client; it only reads the snapshot. Every limit is explicit: what a
// client sends never grows the program past a fixed bound, a client too slow
// with its request or with taking its answer is let go, and a connection
// past the bound takes the place of the one that has waited longest for its
// request or, when every one is being answered, is told "busy" without a
// byte of it being read.
//
// The API, read-only like the rest: /api/status (the status event's data),
// /api/charts?day=YYYY-MM-DD[&station=NAME] (that UTC day's charts, newest
// first), /api/plan?day=YYYY-MM-DD (the schedule's broadcasts of that day).
// With other stations: each chart names its "station_site" (another's with
// "remote": true, its files under /remote/SITE/), &site=NAME keeps one
// station's, /api/stations lists their statuses, and the event "stations"
// brings them anew.
//
// The picture's events: "picture" {"line_length": dots across} when one
// begins, and "lines" {"first": its number, "rows": [...]}, each line given
// as its 8 dot rows, top row first, in base64: a row is (line_length + 7) / 8
// bytes, 8 dots a byte, the leftmost in the high bit, 1 inked.
//
// The band, from the software controller, a few times a second: "spectrum"
// {"first_hz", "hz_per_bin", "floor_db", "top_db", "now", "average", "peak",
// "black_hz", "white_hz"}, each of now, average and peak a byte a bin in
// base64, 0 at floor_db to 255 at top_db; black and white where the tones
// are, moved by the tuning offset. A page that is behind gets the newest row.
class GalleryServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    int port = 0;                        // 0: a free one, see port()
    std::size_t most_connections = 256;  // open at once, of every kind
    int most_streams = 8;                // pages following the picture at once
    // The whole head of a request, from the connection (or the answer
    // before) to its blank line.
    std::chrono::milliseconds request_deadline{3000};
    // A client that takes no byte of its answer for this long is let go.
    std::chrono::milliseconds io_timeout{2000};
    int send_buffer = 64 * 1024;  // the kernel's bytes held for each client
    std::chrono::milliseconds heartbeat{10000};
    std::size_t lines_an_event = 64;
    std::size_t most_listed = 200;  // archive pictures on the page
    int most_requests = 100;        // on one connection
    HttpLimits limits;
    // Every request must show it when set: "?token=" once (answered with a
    // cookie), the cookie, or "Authorization: Bearer". Anything else is
    // answered 401 and nothing more.
    std::string token;
    // How the archive's index reads the folder; null: the folder itself.
    ChartShelf* shelf = nullptr;
    // Other stations' charts and statuses shown beside the archive's, and
    // this station's name among them; none: this station alone.
    const RemoteStations* remote = nullptr;
    std::string site;
    // The channels of an IQ stream: /api/pick?channel=NAME picks the one
    // whose spectrum the page follows; false for no such channel.
    std::function<bool(const std::string&)> pick;
  };

  // Starts serving at once; throws std::runtime_error when the address
  // cannot be bound or the archive folder cannot be opened. archive: the
  // folder whose pictures are served; none: no archive.
  GalleryServer(GallerySnapshot& snapshot, std::optional<std::filesystem::path> archive,
                Options options);
  // Stops, closing the snapshot, and joins the server's threads.
  ~GalleryServer();
  GalleryServer(const GalleryServer&) = delete;
  GalleryServer& operator=(const GalleryServer&) = delete;

  int port() const;
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether two secrets are the same, in a time that tells nothing of where
// they differ.
bool same_secret(const std::string& given, const std::string& wanted);

// The token of --serve-token from its file's text: the first line, blanks
// around it let go. Throws std::invalid_argument with a one-line reason.
std::string serve_token(const std::string& text);

// Whether a request may name this archive file: one of the station's own
// names for a picture or a record, directly in the folder.
bool archive_file_name(const std::string& name);

}  // namespace waveloom
