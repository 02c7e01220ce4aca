#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "station/gallery_snapshot.h"

namespace waveloom {

// Reads "[ADDR:]PORT"; the address is the loopback one when left out.
// Throws std::invalid_argument with a one-line reason.
std::pair<std::string, int> parse_serve_spec(const std::string& text);

// The live gallery: one page, the picture in progress pushed to it as
// server-sent events, and the files of the archive. Read-only. The threads
// of the server do all the network and file work; they only read the
// snapshot. Clients are bounded in number, and one that falls behind or
// stalls is let go.
//
// The picture's events: "picture" {"line_length": dots across} when one
// begins, and "lines" {"first": its number, "rows": [...]}, each line given
// as its 8 dot rows, top row first, in base64: a row is (line_length + 7) / 8
// bytes, 8 dots a byte, the leftmost in the high bit, 1 inked.
class GalleryServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    int port = 0;                   // 0: a free one, see port()
    int threads = 12;               // connections served at once
    std::size_t most_waiting = 32;  // accepted and waiting for a thread
    int most_streams = 8;           // pages following the picture at once
    std::chrono::milliseconds io_timeout{2000};
    int send_buffer = 64 * 1024;  // the kernel's bytes held for each client
    std::chrono::milliseconds heartbeat{10000};
    std::size_t lines_an_event = 64;
    std::size_t most_listed = 200;  // archive pictures on the page
  };

  // Starts serving at once; throws std::runtime_error when the address
  // cannot be bound or the archive folder cannot be opened. archive: the
  // folder whose pictures are served; none: no archive.
  GalleryServer(GallerySnapshot& snapshot, std::optional<std::filesystem::path> archive,
                Options options);
  // Stops, closing the snapshot, and joins the server's thread.
  ~GalleryServer();
  GalleryServer(const GalleryServer&) = delete;
  GalleryServer& operator=(const GalleryServer&) = delete;

  int port() const;
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The page itself.
extern const char gallery_page[];

// Whether a request may name this archive file: one of the station's own
// names for a picture or a record, directly in the folder.
bool archive_file_name(const std::string& name);

}  // namespace waveloom
