#include "station/gallery_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dot_band.h"
#include "station/archive_folder.h"
#include "station/json_text.h"

namespace waveloom {
namespace {

// Set while a connection beyond the bound is being turned away.
thread_local bool turning_away = false;

// httplib's pool with a bound: past it, a connection is answered "busy" at
// once instead of waiting in an ever longer queue.
class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool(int threads, std::size_t most_waiting) : most_waiting_(most_waiting) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] { work(); });
  }

  void enqueue(std::function<void()> job) override {
    {
      const std::lock_guard guard(lock_);
      if (!stopping_ && jobs_.size() < most_waiting_) {
        jobs_.push_back(std::move(job));
        wake_.notify_one();
        return;
      }
    }
    turning_away = true;
    job();
    turning_away = false;
  }

  void shutdown() override {
    {
      const std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
      thread.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
          return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::size_t most_waiting_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::list<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

std::string base64(const Bytes& bytes) {
  static const char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j)
      group = group << 8 | (j < left ? static_cast<unsigned char>(bytes[i + j]) : 0);
    for (std::size_t j = 0; j < 4; ++j)
      out += j <= left ? digits[(group >> (18 - 6 * j)) & 63] : '=';
  }
  return out;
}

// The page is sent a line as its 8 dot rows, packed, so that it need not
// know how a line's bytes hold its dots.
Bytes band_as_rows(const Bytes& line) {
  Bytes rows(band_rows * packed_row_bytes(line.size()), '\0');
  packed_rows_of_band(reinterpret_cast<const unsigned char*>(line.data()), line.size(),
                      reinterpret_cast<std::uint8_t*>(rows.data()));
  return rows;
}

std::string event(const char* name, const std::string& data) {
  return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

bool regular_file(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool archive_file_name(const std::string& name) {
  if (!plain_file_name(name) || name.size() < 20 || name.size() > 100)
    return false;
  for (std::size_t i = 0; i < 15; ++i) {
    const char c = name[i];
    if (i == 8 ? c != 'T' : (c < '0' || c > '9'))
      return false;
  }
  if (name[15] != 'Z')
    return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '-' || c == '_' || c == '.'))
      return false;
  return name.find("..") == std::string::npos &&
         (ends_with(name, ".png") || ends_with(name, ".json"));
}

std::pair<std::string, int> parse_serve_spec(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  std::string address = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  const std::string number = colon == std::string::npos ? text : text.substr(colon + 1);
  int port = -1;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), port);
  if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
      port < 1 || port > 65535 || address.empty())
    throw std::invalid_argument(
        "--serve is [ADDRESS:]PORT with a port from 1 to 65535, not '" + text + "'");
  return {address, port};
}

class GalleryHttp : public httplib::Server {};

struct GalleryServer::Impl {
  GallerySnapshot& snapshot;
  Options options;
  int folder = -1;
  GalleryHttp http;
  std::thread thread;
  int port = 0;
  std::atomic<int> streams{0};
  bool stopped = false;

  Impl(GallerySnapshot& s, Options o) : snapshot(s), options(std::move(o)) {}

  std::string archive_list() const {
    std::vector<std::string> pictures;
    if (folder >= 0) {
      const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
          const std::string name = entry->d_name;
          if (archive_file_name(name) && ends_with(name, ".png") &&
              !ends_with(name, "-grey.png") && regular_file(folder, name))
            pictures.push_back(name);
        }
        ::closedir(dir);
      } else if (listing >= 0) {
        ::close(listing);
      }
    }
    std::sort(pictures.rbegin(), pictures.rend());
    if (pictures.size() > options.most_listed)
      pictures.resize(options.most_listed);
    std::string list = "[";
    for (const std::string& png : pictures) {
      const std::string stem = png.substr(0, png.size() - 4);
      const auto beside = [&](const std::string& name) {
        return regular_file(folder, name) ? json_string(name) : std::string("null");
      };
      list += (list.size() > 1 ? ", " : "") + std::string("{\"png\": ") +
              json_string(png) + ", \"json\": " + beside(stem + ".json") +
              ", \"grey\": " + beside(stem + "-grey.png") + "}";
    }
    return list + "]";
  }

  void events(const httplib::Request&, httplib::Response& response) {
    if (++streams > options.most_streams) {
      --streams;
      response.status = 503;
      response.set_content("too many pages open\n", "text/plain");
      return;
    }
    response.set_header("Cache-Control", "no-store");
    auto reader = std::make_shared<GallerySnapshot::Reader>();
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, reader](std::size_t, httplib::DataSink& sink) {
          const GallerySnapshot::Changes changes =
              snapshot.changes_for(*reader, options.heartbeat, options.lines_an_event);
          if (changes.closed || changes.fell_behind)
            return false;
          std::string out;
          if (changes.new_picture)
            out +=
                event("picture",
                      "{\"line_length\": " + std::to_string(*changes.new_picture) + "}");
          if (!changes.lines.empty()) {
            std::string rows;
            for (const Bytes& line : changes.lines)
              rows += (rows.empty() ? "\"" : ", \"") + base64(band_as_rows(line)) + "\"";
            out += event("lines", "{\"first\": " + std::to_string(changes.first_line) +
                                      ", \"rows\": [" + rows + "]}");
          }
          if (!changes.status_json.empty())
            out += event("status", changes.status_json);
          if (!changes.schedule_json.empty())
            out += event("schedule", changes.schedule_json);
          if (changes.archive_changed)
            out += event("archive", archive_list());
          if (out.empty())
            out = ": still here\n\n";
          return sink.write(out.data(), out.size());
        },
        [this](bool) { --streams; });
  }

  void archive_file(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    const int file =
        folder >= 0 && archive_file_name(name)
            ? ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
            : -1;
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
      if (file >= 0)
        ::close(file);
      response.status = 404;
      response.set_content("not in the archive\n", "text/plain");
      return;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    response.set_header("Cache-Control", "max-age=3600");
    response.set_content_provider(
        size, ends_with(name, ".png") ? "image/png" : "application/json",
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[65536];
          const ssize_t got = ::pread(file, buffer, std::min(length, sizeof buffer),
                                      static_cast<off_t>(offset));
          return got > 0 && sink.write(buffer, static_cast<std::size_t>(got));
        },
        [file](bool) { ::close(file); });
  }
};

GalleryServer::GalleryServer(GallerySnapshot& snapshot,
                             std::optional<std::filesystem::path> archive,
                             Options options)
    : impl_(std::make_unique<Impl>(snapshot, std::move(options))) {
  Impl& impl = *impl_;
  if (archive) {
    impl.folder = ::open(archive->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (impl.folder < 0)
      throw std::runtime_error("--serve: cannot open the archive folder " +
                               archive->string());
  }
  httplib::Server& http = impl.http;
  const int threads = impl.options.threads;
  const std::size_t waiting = impl.options.most_waiting;
  http.new_task_queue = [threads, waiting] { return new BoundedPool(threads, waiting); };
  const auto timeout = impl.options.io_timeout;
  http.set_read_timeout(timeout);
  http.set_write_timeout(timeout);
  http.set_keep_alive_timeout(std::max<time_t>(
      1, std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
  http.set_keep_alive_max_count(20);
  http.set_payload_max_length(0);
  // Connections take their buffers from the listening socket.
  const int send_buffer = impl.options.send_buffer;
  http.set_socket_options([send_buffer](int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  });
  http.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                            {"Content-Security-Policy",
                             "default-src 'self'; style-src 'unsafe-inline'; "
                             "script-src 'unsafe-inline'; img-src 'self'"}});
  http.set_pre_routing_handler(
      [](const httplib::Request& request, httplib::Response& response) {
        if (turning_away) {
          response.status = 503;
          response.set_header("Connection", "close");
          response.set_content("busy\n", "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
        // Only plain names: nothing encoded, nothing that climbs.
        const std::string& target = request.target;
        if (request.method != "GET" && request.method != "HEAD") {
          response.status = 405;
          return httplib::Server::HandlerResponse::Handled;
        }
        if (target.find_first_of("%\\") != std::string::npos ||
            target.find("..") != std::string::npos ||
            target.find("//") != std::string::npos) {
          response.status = 404;
          response.set_content("not in the archive\n", "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  http.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(gallery_page, "text/html; charset=utf-8");
  });
  http.Get("/events",
           [&impl](const httplib::Request& request, httplib::Response& response) {
             impl.events(request, response);
           });
  http.Get(R"(/archive/([^/]+))",
           [&impl](const httplib::Request& request, httplib::Response& response) {
             impl.archive_file(request, response);
           });
  const bool bound =
      impl.options.port == 0
          ? (impl.port = http.bind_to_any_port(impl.options.address)) > 0
          : http.bind_to_port(impl.options.address, impl.port = impl.options.port);
  if (!bound) {
    if (impl.folder >= 0)
      ::close(impl.folder);
    throw std::runtime_error("--serve: cannot listen on " + impl.options.address + ":" +
                             std::to_string(impl.options.port));
  }
  impl.thread = std::thread([&http] { http.listen_after_bind(); });
  // A stop before the server runs would not reach it.
  while (!http.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

GalleryServer::~GalleryServer() {
  stop();
  if (impl_->folder >= 0)
    ::close(impl_->folder);
}

int GalleryServer::port() const {
  return impl_->port;
}

void GalleryServer::stop() {
  if (impl_->stopped)
    return;
  impl_->stopped = true;
  impl_->snapshot.close();
  impl_->http.stop();
  impl_->thread.join();
}

}  // namespace waveloom
