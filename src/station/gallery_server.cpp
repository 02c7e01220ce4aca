// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dot_band.h"
#include "station/archive_folder.h"
#include "station/gallery_page.h"
#include "station/json_text.h"
#include "station/mqtt_url.h"
#include "station/scheduled_keyboard.h"
#include "station/utc_time.h"

namespace waveloom {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Takes three bytes at a time as a 24-bit group and cuts it into four 6-bit digits, the missing
// bytes of a short last group counting as zero. The single byte "M" (0x4d) gives the group
// 0x4d0000, whose first two digits are T and Q, and the answer is "TQ==". Empty input gives an
// empty string.
std::string base64(const Bytes& bytes) {
  static const char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The length is the number of groups, rounded up, times four: 4 bytes make (4 + 2) / 3 = 2
  // groups and 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j)
      group = group << 8 | (j < left ? static_cast<unsigned char>(bytes[i + j]) : 0);
    // Bytes numbering left fill left + 1 digits, hence the <=; the remaining places take the
    // padding sign.
    for (std::size_t j = 0; j < 4; ++j)
      out += j <= left ? digits[(group >> (18 - 6 * j)) & 63] : '=';
  }
  return out;
}

// The page is sent a line as its 8 dot rows, packed, so that it need not
// know how a line's bytes hold its dots.
Bytes band_as_rows(const Bytes& line) {
  // The bytes a row takes come from packed_row_bytes, and the same line length must go to
  // packed_rows_of_band, or the rows would not fill this buffer exactly.
  Bytes rows(band_rows * packed_row_bytes(line.size()), '\0');
  packed_rows_of_band(reinterpret_cast<const unsigned char*>(line.data()), line.size(),
                      reinterpret_cast<std::uint8_t*>(rows.data()));
  return rows;
}

// The band's row as the "spectrum" event gives it (gallery_server.h).
std::string spectrum_json(const SpectrumView& row) {
  // The three runs of bytes go as base64 because JSON text cannot hold raw bytes; the numbers
  // beside them go through json_number.
  return "{\"first_hz\": " + json_number(row.first_hz) +
         ", \"hz_per_bin\": " + json_number(row.hz_per_bin) +
         ", \"floor_db\": " + json_number(row.floor_db) +
         ", \"top_db\": " + json_number(row.top_db) + ", \"now\": \"" + base64(row.now) +
         "\", \"average\": \"" + base64(row.average) + "\", \"peak\": \"" +
         base64(row.peak) + "\", \"black_hz\": " + json_number(row.black_hz) +
         ", \"white_hz\": " + json_number(row.white_hz) + "}";
}

// Frames one server-sent event. The empty line at the end is what makes a browser deliver it, and
// data must hold no line break, since just one "data:" line is written and whatever followed the
// break would be lost from the event.
std::string event(const char* name, const std::string& data) {
  return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

// A symbolic link is judged as itself and not by what it points to, so a link to a regular file
// gives false, as does a name that is not there.
bool regular_file(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode);
}

// The size is compared first, since the subtraction would wrap round for a text shorter than its
// ending.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The words are for people reading the exchange; clients go by the number, so a status without a
// case here still works and is sent as "Error".
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 303:
      return "See Other";
    case 401:
      return "Unauthorized";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

// The head of an answer; no length for a stream, which ends with the
// connection.
std::string answer_head(int status, std::string_view type,
                        std::optional<std::uint64_t> length, std::string_view extra,
                        bool close) {
  // The caller must give extra as whole header lines, each with its own CRLF, because it is put in
  // unchanged and the empty line that ends the head follows soon after. An empty type leaves out
  // the Content-Type line.
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  if (!type.empty())
    out.append("Content-Type: ").append(type).append("\r\n");
  if (length)
    out += "Content-Length: " + std::to_string(*length) + "\r\n";
  out.append(extra);
  // These go with every answer made here, errors included. The page carries its own script and
  // style inline, so the policy has to allow both; dropping 'unsafe-inline' would leave the page
  // without them.
  out +=
      "X-Content-Type-Options: nosniff\r\n"
      "Content-Security-Policy: default-src 'self'; style-src 'unsafe-inline'; "
      "script-src 'unsafe-inline'; img-src 'self'\r\n";
  // The line has to agree with what the connection does afterwards, so callers settle whether it
  // closes before they build the head.
  if (close)
    out += "Connection: close\r\n";
  return out + "\r\n";
}

// A file descriptor owned.
class Descriptor {
 public:
  // A negative number stands for no descriptor, so a failed open or socket call can be put in
  // directly and then tested with get().
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who must now close it; the destructor then finds -1 and
  // does nothing.
  int release() { return std::exchange(fd_, -1); }
  // Closes what was held before taking the new one, so fd must not be the descriptor already held.
  void reset(int fd) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// One connection and where its request and answer are.
struct Client {
  // A client goes from reading to writing, and then back to reading for the next request or on to
  // draining when the connection is to end. A request for the events goes from reading to
  // streaming instead and stays there until it is closed.
  enum class Phase { reading, writing, streaming, draining };

  // The client owns the socket from here on, so whoever drops the object closes the connection.
  Client(int socket, const HttpLimits& limits, Clock::time_point now)
      : fd(socket), reader(limits), since(now) {}
  // Closing both descriptors here is what lets the server end a connection at any moment, even
  // halfway through a file, by erasing it from the map.
  ~Client() {
    if (file >= 0)
      ::close(file);
    ::close(fd);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int fd;
  Phase phase = Phase::reading;
  HttpRequestReader reader;
  std::string pending;  // bytes read past a head: the next request's
  std::string out;      // the answer, or the events, not yet sent
  // How far into out the sending has come; a send that took just a part is resumed from here.
  std::size_t sent = 0;
  int file = -1;  // the file of the answer, after out
  // Where in the file the next piece starts; sendfile moves it on by itself.
  off_t file_at = 0;
  // Bytes of the answer still to come from the file, which for a range is less than what the file
  // holds. Zero means the answer has no file part left.
  std::uint64_t file_left = 0;
  // Must be settled before the head of an answer is built, because it decides whether the head
  // says "Connection: close".
  bool close_after = false;
  // Requests answered on this connection, counted against options.most_requests.
  int answered = 0;
  // Reading: when the wait for a head began; otherwise the last byte that
  // went out.
  Clock::time_point since;
  // Set for a stream alone, together with the count in Impl::streams; Impl::close looks at it to
  // take the count down again.
  std::unique_ptr<GallerySnapshot::Reader> stream;
  Clock::time_point next_heartbeat;
  // The events the poller was last told to report for this socket, kept so that set_interest can
  // skip a system call that would change nothing.
  std::uint32_t interest = 0;
  std::size_t drained = 0;                   // bytes let go after the last answer
  std::optional<std::uint64_t> charts_seen;  // of the archive's index
  std::optional<std::uint64_t> remote_seen;  // of the other stations' charts
  // Starts at the largest value, which a version counted up from a small number does not equal, so
  // that the first look at the stations sends them.
  std::uint64_t stations_seen = ~std::uint64_t{0};

  // Both parts count: an answer whose head is out may still have its file to send.
  bool all_sent() const { return sent == out.size() && file_left == 0; }
};

// What a phase asks of advance(): wait returns to the poller with the interest already set, go_on
// runs the client's present phase at once, and close ends the connection.
enum class Step { wait, go_on, close };

// The poller hands these numbers back with its events. Clients are numbered from 3 upwards, so no
// client is mistaken for the listener or the wake descriptor.
constexpr std::uint64_t listener_id = 1;
constexpr std::uint64_t wake_id = 2;
// What one client may send of a file before the others have their turn.
constexpr std::size_t file_turn = 256 * 1024;
// After its last answer a client that goes on sending is let go this many
// bytes later, long after the answer has reached it.
constexpr std::size_t most_drained = 1 << 20;
// A stream takes more events from the snapshot once this little is left unsent.
constexpr std::size_t stream_low_water = 4096;

// The archive folder read through its descriptor, never following a link.
class FolderShelf : public ChartShelf {
 public:
  // The descriptor is borrowed: it must stay open as long as the shelf is used, and the shelf does
  // not close it.
  explicit FolderShelf(int folder) : folder_(folder) {}
  std::vector<std::string> names() override {
    std::vector<std::string> names;
    // Opening "." anew gives the listing a position of its own. Reading through folder_ itself
    // would leave it at the end for a later call, and closedir would close it.
    const int listing = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Once fdopendir succeeds the DIR owns the descriptor and closedir closes it; when it fails
    // the descriptor is still ours, which is why the other branch closes it.
    if (DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
      // The names come as the system gives them, with "." and ".." and whatever else lies in the
      // folder, so the caller has to choose among them.
      while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
      ::closedir(dir);
    } else if (listing >= 0) {
      ::close(listing);
    }
    return names;
  }
  bool has(const std::string& name) override { return regular_file(folder_, name); }
  // Gives the whole file or nothing: a file larger than most, one that is not regular, or one that
  // ends before the size first seen is refused. An empty file gives an empty string and not
  // nothing.
  std::optional<std::string> read(const std::string& name, std::size_t most) override {
    // Without O_NONBLOCK, opening a FIFO that nobody writes to would hang here, before fstat could
    // tell that it is not a regular file. O_NOFOLLOW makes the open fail on a link.
    Descriptor file(::openat(folder_, name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > most)
      return std::nullopt;
    // The size is taken once, so bytes added to the file while it is read are not included.
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t got = ::read(file.get(), text.data() + at, text.size() - at);
      if (got < 0 && errno == EINTR)
        continue;
      // A return of 0 here means the file grew shorter after fstat; half a text is not handed on.
      if (got <= 0)
        return std::nullopt;
      at += static_cast<std::size_t>(got);
    }
    return text;
  }

 private:
  int folder_;
};

// The value of one parameter of a query; nothing when it is not there.
std::optional<std::string> query_value(const std::string& target,
                                       const std::string& key) {
  // The first parameter with the name wins, and its value is given as it stands, with nothing
  // decoded. In "/api/charts?day=2024-05-01&station" the day is "2024-05-01" and the station is an
  // empty string, which differs from the nothing given for a name that is absent.
  const std::size_t mark = target.find('?');
  if (mark == std::string::npos)
    return std::nullopt;
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (!rest.empty()) {
    // find gives npos for the last pair; the smaller of that and the size turns it into the whole
    // rest.
    const std::size_t amp = std::min(rest.find('&'), rest.size());
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == key)
      return std::string(equals == std::string_view::npos ? std::string_view()
                                                          : pair.substr(equals + 1));
    // Steps over the pair and its "&". After the last pair amp + 1 would pass the end, so it is
    // held to the size and the loop stops on an empty rest.
    rest.remove_prefix(std::min(amp + 1, rest.size()));
  }
  return std::nullopt;
}

// The query less its token, for the address a token is taken away from.
std::string without_token(const std::string& target) {
  // The target must contain a "?", as it does where this is called, after query_value has found a
  // token in it. "/?token=abc&day=x" becomes "/?day=x", and "/?token=abc" becomes "/".
  const std::size_t mark = target.find('?');
  std::string out = target.substr(0, mark);
  std::string_view rest = std::string_view(target).substr(mark + 1);
  bool first = true;
  while (!rest.empty()) {
    const std::size_t amp = std::min(rest.find('&'), rest.size());
    const std::string_view pair = rest.substr(0, amp);
    if (pair.substr(0, pair.find('=')) != "token") {
      // The first pair that is kept brings the "?" and later ones an "&", so no mark is left
      // dangling when the token was the only parameter.
      out.append(first ? "?" : "&").append(pair);
      first = false;
    }
    rest.remove_prefix(std::min(amp + 1, rest.size()));
  }
  return out;
}

const char token_cookie[] = "waveloom_token";

// Looks through a Cookie header such as "a=1; waveloom_token=xyz" and gives "xyz". The blanks
// after each semicolon are skipped, since otherwise the name would be compared with a space in
// front.
std::optional<std::string> cookie_token(const std::string& cookies) {
  std::string_view rest = cookies;
  while (!rest.empty()) {
    const std::size_t semicolon = std::min(rest.find(';'), rest.size());
    std::string_view pair = rest.substr(0, semicolon);
    while (!pair.empty() && pair.front() == ' ')
      pair.remove_prefix(1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == token_cookie)
      return std::string(pair.substr(equals + 1));
    rest.remove_prefix(std::min(semicolon + 1, rest.size()));
  }
  return std::nullopt;
}

// A 16 by 16 icon of the page: a chart's black band on white, as an ICO
// holding one 32-bit bitmap, so that a browser asking for it finds it.
std::string make_favicon() {
  // Writes the lowest bytes of a number, least significant first, as the ICO and bitmap formats
  // want them.
  const auto le = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  std::string out;
  le(out, 0, 2), le(out, 1, 2), le(out, 1, 2);                   // an icon, one image
  le(out, 16, 1), le(out, 16, 1), le(out, 0, 1), le(out, 0, 1);  // 16x16
  // The image's size is 40 bytes of bitmap header, 16 * 16 * 4 = 1024 of dots and 16 * 4 = 64 of
  // mask, 1128 in all. It starts at byte 22, after the 6 bytes of the file's header and the 16 of
  // this one entry.
  le(out, 1, 2), le(out, 32, 2), le(out, 40 + 16 * 16 * 4 + 16 * 4, 4), le(out, 22, 4);
  // An icon's bitmap header counts the dots and the mask as one picture, so its height is 32 for
  // an icon 16 high.
  le(out, 40, 4), le(out, 16, 4), le(out, 32, 4);  // the bitmap: twice the height
  le(out, 1, 2), le(out, 32, 2), le(out, 0, 4), le(out, 16 * 16 * 4 + 16 * 4, 4);
  le(out, 0, 4), le(out, 0, 4), le(out, 0, 4), le(out, 0, 4);
  for (int y = 0; y < 16; ++y)  // bottom row first
    for (int x = 0; x < 16; ++x) {
      // Since y counts from the bottom, there is a solid stripe in rows 4 to 6 and a broken one in
      // rows 9 and 10, where every fourth dot stays white.
      const bool ink = (y >= 4 && y < 7) || (y >= 9 && y < 11 && x % 4 != 3);
      // Written lowest byte first, the number lands as blue, green, red and alpha, the order a
      // 32-bit bitmap holds them in; the 0xff on top makes the dot opaque.
      le(out, ink ? 0xff20303c : 0xffffffff, 4);
    }
  // The mask has one bit a dot and its rows are filled up to 4 bytes, so 16 rows take 64 bytes.
  out.append(16 * 4, '\0');  // the mask: every dot shown
  return out;
}

}  // namespace

// Differing lengths count as a difference from the start. The places past the end of the shorter
// text are read as zero, so without that "abc" would equal "abc" followed by a zero byte.
bool same_secret(const std::string& given, const std::string& wanted) {
  // Every byte of the longer one is looked at whatever is found on the way.
  unsigned difference = given.size() == wanted.size() ? 0 : 1;
  const std::size_t length = std::max(given.size(), wanted.size());
  for (std::size_t i = 0; i < length; ++i) {
    const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
    const auto b = static_cast<unsigned char>(i < wanted.size() ? wanted[i] : 0);
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

// Takes the first line of the text, strips the blanks round it and throws std::invalid_argument if
// what remains cannot be a token. A token file that ends in "\r\n" or has notes below its first
// line therefore works.
std::string serve_token(const std::string& text) {
  std::string token = text.substr(0, text.find('\n'));
  while (!token.empty() &&
         (token.back() == '\r' || token.back() == ' ' || token.back() == '\t'))
    token.pop_back();
  // When nothing but blanks is left find_first_not_of gives npos, and the limit keeps the erase
  // within the text; the length check then refuses the empty token.
  token.erase(0, std::min(token.find_first_not_of(" \t"), token.size()));
  if (token.size() < 16)
    throw std::invalid_argument("--serve-token: the token is shorter than 16 characters");
  // It goes into a cookie and an address as it is.
  for (char c : token)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '-' || c == '_' || c == '.' || c == '~'))
      throw std::invalid_argument(
          "--serve-token: the token may hold letters, digits and - _ . ~ only");
  return token;
}

// Lets through names that begin with a time like 20240501T120000Z and end in .png or .json. The
// characters of the time are checked for being digits and not for making a real date. Both file
// routes of the server ask this before they look for a name.
bool archive_file_name(const std::string& name) {
  // The shortest name possible is the 16 characters of the time with ".png", which makes 20. This
  // check also has to come before the loop, which reads the first characters without looking at
  // the size.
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
  // The last colon is the one before the port; an IPv6 address has colons of its own in front of
  // it.
  const std::size_t colon = text.rfind(':');
  std::string address = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  const std::string number = colon == std::string::npos ? text : text.substr(colon + 1);
  int port = -1;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), port);
  // from_chars stops quietly at the first character that is no digit, so "80x" would pass as 80 if
  // the end were not compared.
  if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
      port < 1 || port > 65535 || address.empty())
    throw std::invalid_argument(
        "--serve is [ADDRESS:]PORT with a port from 1 to 65535, not '" + text + "'");
  return {address, port};
}

// Two threads work here. The loop thread runs run() and whatever it calls, and has the clients and
// the index to itself without a lock; the constructor touches them before that thread starts. The
// watcher thread uses nothing but the snapshot and wake_up(). The snapshot is held by reference
// and must outlive the server.
struct GalleryServer::Impl {
  GallerySnapshot& snapshot;
  const Options options;
  Descriptor folder;
  Descriptor listener;
  Descriptor poller;
  // An eventfd: a write from another thread makes the poller return.
  Descriptor wake;  // the snapshot changed, or the server stops
  int port = 0;
  // Atomic because the thread that calls stop() sets it while the loop thread reads it.
  std::atomic<bool> stopping{false};
  // Makes a second stop() do nothing, such as the one from the destructor. It is a plain bool, so
  // stop() is not for two threads at once.
  bool stopped = false;
  std::thread loop;
  std::thread watcher;
  // Empty when no archive folder was given. It borrows folder's descriptor, so folder has to stay
  // open as long as it is used.
  std::unique_ptr<ChartShelf> own_shelf;
  std::optional<ArchiveIndex> index;  // the loop's own, once made
  std::uint64_t published_seen = 0;
  const std::string favicon = make_favicon();

  // The loop's own.
  std::map<std::uint64_t, std::unique_ptr<Client>> clients;
  // Counts up and is not used twice, so an event still waiting for a closed client cannot reach
  // one that came later.
  std::uint64_t next_id = 3;
  // How many clients hold a stream: start_stream counts up as it sets client.stream, and close()
  // counts down when it finds one set.
  int streams = 0;
  // Set while the listener is paused after a failed accept; expire() starts it again once this
  // time has come.
  std::optional<Clock::time_point> accepting_again;
  // One buffer serves all clients, since the loop handles one at a time. What has to outlast the
  // step is copied out, as read_head does into pending.
  char buffer[16384];

  Impl(GallerySnapshot& s, Options o) : snapshot(s), options(std::move(o)) {}

  // Asks for the addresses of the name and keeps the first that can be bound and listened on. When
  // none can, it throws with the error of the last one tried.
  void listen_on(const std::string& address, int wanted) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = address + ":" + std::to_string(wanted);
    if (const int failed = ::getaddrinfo(address.c_str(), std::to_string(wanted).c_str(),
                                         &hints, &found))
      throw std::runtime_error("--serve: cannot listen on " + where + ": " +
                               ::gai_strerror(failed));
    int error = 0;
    // The loop ends as soon as listener holds a socket, so one address is served even if the name
    // has several.
    for (const addrinfo* at = found; at && listener.get() < 0; at = at->ai_next) {
      Descriptor socket(
          ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      // With SO_REUSEADDR a restarted server can bind its port again while old connections on it
      // are still timing out.
      const int yes = 1;
      // Connections take their buffers from the listening socket.
      if (socket.get() < 0 ||
          ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
          ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, &options.send_buffer,
                       sizeof options.send_buffer) != 0 ||
          ::bind(socket.get(), at->ai_addr, at->ai_addrlen) != 0 ||
          ::listen(socket.get(), SOMAXCONN) != 0) {
        // Kept at once, because the socket is closed on the way to the next address and that could
        // change errno.
        error = errno;
        continue;
      }
      // Without the release the local Descriptor would close the socket that listener has just
      // taken over.
      listener.reset(socket.release());
    }
    ::freeaddrinfo(found);
    if (listener.get() < 0)
      throw std::runtime_error("--serve: cannot listen on " + where + ": " +
                               std::strerror(error));
    // The port is read back from the socket, so for a wanted port of 0 it is the one the system
    // picked.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &size);
    port = ntohs(bound.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                     : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
  }

  // The reports are level-triggered: a socket with something left to read or accept is reported
  // again on the next round. The steps that stop after a fixed number of reads or accepts rely on
  // this. A failure throws, which ends the constructor but costs accept_all just the one client.
  void watch(int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event wanted{};
    wanted.events = events;
    wanted.data.u64 = id;
    if (::epoll_ctl(poller.get(), EPOLL_CTL_ADD, fd, &wanted) != 0)
      throw std::runtime_error(std::string("--serve: cannot watch connections: ") +
                               std::strerror(errno));
  }

  // The interest kept in the client must match what the poller holds, or a change that is needed
  // would be skipped here.
  void set_interest(std::uint64_t id, Client& client, std::uint32_t events) {
    if (client.interest == events)
      return;
    epoll_event wanted{};
    wanted.events = events;
    wanted.data.u64 = id;
    ::epoll_ctl(poller.get(), EPOLL_CTL_MOD, client.fd, &wanted);
    client.interest = events;
  }

  // May be called from any thread. Several writes before the loop gets to read add up to one wake.
  // The result does not matter: a write is refused for a full counter, and then the loop has a
  // wake waiting anyway.
  void wake_up() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
  }

  // The loop: every socket non-blocking, nothing waits on a client.
  void run() {
    epoll_event events[64];
    while (!stopping) {
      const int ready = ::epoll_wait(poller.get(), events, 64, timeout_ms());
      // An interrupted wait is not an error: ready is -1, the loop over the events does nothing
      // and expire() still runs.
      if (ready < 0 && errno != EINTR)
        break;
      for (int i = 0; i < ready; ++i) {
        // Going by number and not by pointer matters within one batch: an earlier event may have
        // closed the client this one is for, and the lookup then finds nothing.
        const std::uint64_t id = events[i].data.u64;
        if (id == listener_id) {
          accept_all();
        } else if (id == wake_id) {
          std::uint64_t count = 0;
          // Reading sets the counter back to zero, and it is done before the snapshot is looked
          // at. A change that comes in between then causes another wake and is not missed.
          [[maybe_unused]] const ssize_t got = ::read(wake.get(), &count, sizeof count);
          snapshot_changed();
        } else if (const auto found = clients.find(id); found != clients.end()) {
          // Both close() and advance() may destroy the client, so the reference is not used after
          // either of them.
          Client& client = *found->second;
          if (events[i].events & EPOLLERR)
            close(id);
          else
            advance(id, client);
        }
      }
      expire();
    }
    // Done on the loop's own thread, so that nobody else touches the clients; every connection is
    // closed by it.
    clients.clear();
  }

  // The wait lasts until the nearest deadline of all clients and of the paused listener, or
  // without end (-1) when there is none. A new client or a change of the snapshot ends it sooner.
  int timeout_ms() {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> first = accepting_again;
    for (const auto& [id, client] : clients) {
      const Clock::time_point due = deadline(*client);
      if (!first || due < *first)
        first = due;
    }
    if (!first)
      return -1;
    // Rounded up, because 0.4 ms rounded down would be a wait of 0 and the loop would spin until
    // the deadline came. A deadline already past gives 0, and a wait cut off at a minute merely
    // costs one more round.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
  }

  // When a client is due, and expire() decides what then happens to it. While a request is read
  // the time counts from the start of the wait and arriving bytes do not extend it, so a request
  // sent in drips still has to be whole in time. While something is being sent each byte that goes
  // out starts the time again.
  Clock::time_point deadline(const Client& client) const {
    switch (client.phase) {
      case Client::Phase::reading:
        return client.since + options.request_deadline;
      case Client::Phase::streaming:
        // A stream with nothing left to send is due for a heartbeat; one with bytes the client
        // does not take falls under the same timeout as any other answer.
        if (client.all_sent())
          return client.next_heartbeat;
        [[fallthrough]];
      default:
        return client.since + options.io_timeout;
    }
  }

  void expire() {
    const Clock::time_point now = Clock::now();
    if (accepting_again && *accepting_again <= now) {
      accepting_again.reset();
      epoll_event wanted{};
      wanted.events = EPOLLIN;
      wanted.data.u64 = listener_id;
      ::epoll_ctl(poller.get(), EPOLL_CTL_MOD, listener.get(), &wanted);
    }
    // The numbers are collected first, since advance() and close() can erase from the map and the
    // loop over it must not be running then. Each call erases at most its own client, so at()
    // finds the later ones.
    std::vector<std::uint64_t> due;
    for (const auto& [id, client] : clients)
      if (deadline(*client) <= now)
        due.push_back(id);
    for (const std::uint64_t id : due) {
      Client& client = *clients.at(id);
      // A connection that has sent nothing of a next request gets no 408: it falls through to the
      // last branch and is simply closed.
      if (client.phase == Client::Phase::reading && client.reader.started()) {
        // Too slow with its request: told so, then let go.
        client.pending.clear();
        error_answer(client, 408, "the request came too slowly\n");
        advance(id, client);
      } else if (client.phase == Client::Phase::streaming && client.all_sent()) {
        // A line that begins with a colon is a comment to a browser's event reader and is ignored
        // there. Sending it keeps a quiet connection in use and lets a vanished page be noticed.
        client.out += ": still here\n\n";
        client.next_heartbeat = now + options.heartbeat;
        advance(id, client);
      } else {
        close(id);
      }
    }
  }

  // The one way a client leaves during the loop, so that the count of streams stays right; a
  // number no longer there is ignored. Within Impl a plain close() means this one, which is why
  // descriptors are closed with ::close.
  void close(std::uint64_t id) {
    const auto found = clients.find(id);
    if (found == clients.end())
      return;
    if (found->second->stream)
      --streams;
    clients.erase(found);  // the socket leaves the poller as it closes
  }

  void accept_all() {
    // At most 64 in one go, so that a rush of new connections does not hold up the present ones;
    // the poller reports the listener again if more are waiting.
    for (int i = 0; i < 64; ++i) {
      const int socket =
          ::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (socket < 0) {
        // A connection that was given up while still in the queue says nothing about the others
        // behind it.
        if (errno == EINTR || errno == ECONNABORTED)
          continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          // Out of descriptors or memory: the queue waits a moment rather
          // than waking the loop at once again.
          accepting_again = Clock::now() + 100ms;
          // With no events wanted the listener stays registered but is not reported, until
          // expire() asks for EPOLLIN again.
          epoll_event none{};
          none.data.u64 = listener_id;
          ::epoll_ctl(poller.get(), EPOLL_CTL_MOD, listener.get(), &none);
        }
        return;
      }
      const int yes = 1;
      // Events are small and must not wait for the one before to be acknowledged.
      ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      // make_room() is reached only when all places are taken, and may close one of the present
      // clients.
      if (clients.size() >= options.most_connections && !make_room()) {
        turn_away(socket);
        continue;
      }
      const std::uint64_t id = next_id++;
      auto client = std::make_unique<Client>(socket, options.limits, Clock::now());
      // Must name the same events as the watch() below, which does not set it.
      client->interest = EPOLLIN;
      try {
        watch(socket, id, EPOLLIN);
      } catch (const std::runtime_error&) {
        continue;  // the client closes with it
      }
      clients.emplace(id, std::move(client));
    }
  }

  // A place for one more, taken from a connection that is done or, failing
  // that, from the one that has waited longest for a whole request: a slow
  // crowd cannot keep a quick client out.
  bool make_room() {
    // Clients in the middle of an answer or a stream are passed over, and with nothing but those
    // the result is false and the newcomer is turned away. The first draining client found is
    // taken at once, as its answer is already out.
    std::optional<std::uint64_t> oldest;
    for (const auto& [id, client] : clients) {
      if (client->phase == Client::Phase::draining) {
        oldest = id;
        break;
      }
      if (client->phase == Client::Phase::reading &&
          (!oldest || client->since < clients.at(*oldest)->since))
        oldest = id;
    }
    if (!oldest)
      return false;
    // Called after the loop over the map has ended, since it erases from that map.
    close(*oldest);
    return true;
  }

  // Every place is answering: "busy" at once, without reading a byte.
  static void turn_away(int socket) {
    // Built once and sent again for each. The length 5 is that of "busy" with its line break and
    // must follow if the text changes.
    static const std::string busy =
        answer_head(503, "text/plain", 5, "Retry-After: 2\r\n", true) + "busy\n";
    ::send(socket, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
    // What has come already is let go, so that closing does not reset the
    // connection under the answer.
    char scrap[4096];
    // At most 16 reads of 4096 bytes, 64 KiB, and none of them waits, so a client that keeps
    // sending cannot hold the loop here.
    for (int i = 0; i < 16 && ::recv(socket, scrap, sizeof scrap, MSG_DONTWAIT) > 0;
         ++i) {
    }
    ::close(socket);
  }

  // Runs the client from phase to phase until it would have to wait or is closed, so one call may
  // read a request, answer it and begin on the next. The client may be gone when this returns, and
  // callers must not touch it afterwards.
  void advance(std::uint64_t id, Client& client) {
    for (;;) {
      Step step = Step::close;
      switch (client.phase) {
        case Client::Phase::reading:
          step = read_head(id, client);
          break;
        case Client::Phase::writing:
          step = send_answer(id, client);
          if (step == Step::go_on)
            step = answered(id, client);
          break;
        case Client::Phase::streaming:
          step = serve_stream(id, client);
          break;
        case Client::Phase::draining:
          step = drain(client);
          break;
      }
      if (step == Step::close)
        return close(id);
      if (step == Step::wait)
        return;
    }
  }

  // Feeds the reader until it has a whole head or gives up. In both cases an answer has been
  // prepared and the phase changed, so go_on makes advance() start sending.
  Step read_head(std::uint64_t id, Client& client) {
    for (;;) {
      // Bytes kept from the last read come before new ones from the socket. The poller knows
      // nothing of them, so waiting here would leave a request that is already in memory
      // unanswered.
      if (!client.pending.empty()) {
        const std::size_t used =
            client.reader.feed(client.pending.data(), client.pending.size());
        client.pending.erase(0, used);
      } else {
        const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (got == 0)
          return Step::close;
        if (got < 0) {
          if (errno == EINTR)
            continue;
          if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Step::close;
          // After an answer that had to wait the interest may still be EPOLLOUT, and the next
          // request would not be noticed.
          set_interest(id, client, EPOLLIN);
          return Step::wait;
        }
        const auto size = static_cast<std::size_t>(got);
        const std::size_t used = client.reader.feed(buffer, size);
        // What follows a finished head belongs to the next request. After a failure the rest is
        // dropped, as the connection ends with the error.
        if (used < size && client.reader.state() == HttpRequestReader::State::done)
          client.pending.assign(buffer + used, size - used);
      }
      switch (client.reader.state()) {
        case HttpRequestReader::State::reading:
          continue;
        case HttpRequestReader::State::failed:
          client.pending.clear();
          error_answer(client, client.reader.failure_status(),
                       failure_text(client.reader));
          return Step::go_on;
        case HttpRequestReader::State::done:
          answer(client);
          return Step::go_on;
      }
    }
  }

  // The texts for the statuses the reader is known to fail with by name; any other gets the
  // general one.
  static std::string failure_text(const HttpRequestReader& reader) {
    switch (reader.failure_status()) {
      case 414:
        return "the request line is too long\n";
      case 431:
        return "too many or too long headers\n";
      case 505:
        return "HTTP/1.x only\n";
      default:
        return "not a request\n";
    }
  }

  // An answer that ends the connection once it is sent.
  void error_answer(Client& client, int status, const std::string& text,
                    std::string_view extra = {}) {
    // The connection ends because the place where the next request would begin may be unknown,
    // after a broken head or a body that was not read.
    client.out = answer_head(status, "text/plain", text.size(), extra, true) + text;
    client.sent = 0;
    client.close_after = true;
    client.phase = Client::Phase::writing;
    client.since = Clock::now();
  }

  void plain_answer(Client& client, int status, std::string_view type,
                    const std::string& body, std::string_view extra, bool head_only) {
    // The length is that of the body even for HEAD, whose answer has the head a GET would get but
    // nothing after it. close_after must be right before this is called.
    client.out = answer_head(status, type, body.size(), extra, client.close_after);
    if (!head_only)
      client.out += body;
    client.sent = 0;
    client.phase = Client::Phase::writing;
    client.since = Clock::now();
  }

  // Whether the request shows the token, when one is wanted; a token in
  // the address is swapped for the cookie and the address without it.
  bool admitted(Client& client) {
    // Without a token everyone is admitted. Otherwise the Authorization header, the address and
    // the cookie are tried in that order. When the result is false an answer is already in place,
    // and the caller has to return without writing another.
    if (options.token.empty())
      return true;
    const HttpRequest& request = client.reader.request();
    static const std::string bearer = "Bearer ";
    if (request.authorization &&
        request.authorization->compare(0, bearer.size(), bearer) == 0 &&
        same_secret(request.authorization->substr(bearer.size()), options.token))
      return true;
    // Tried before the cookie, so a browser that has the cookie is still sent on to the address
    // without the token. A wrong token in the address is not an end: the cookie may yet admit the
    // request.
    if (const auto given = query_value(request.target, "token");
        given && same_secret(*given, options.token)) {
      // The browser asks again at the new address and shows the cookie there. The token goes in
      // unquoted, which serve_token makes possible by refusing characters that mean something in a
      // cookie.
      plain_answer(
          client, 303, "text/plain", "",
          "Location: " + without_token(request.target) +
              "\r\nSet-Cookie: " + token_cookie + "=" + options.token +
              "; Path=/; HttpOnly; SameSite=Strict\r\nCache-Control: no-store\r\n",
          request.method == "HEAD");
      return false;
    }
    if (request.cookie)
      if (const auto given = cookie_token(*request.cookie);
          given && same_secret(*given, options.token))
        return true;
    // The connection closes after the 401, so requests already received behind this one are
    // dropped.
    client.pending.clear();
    error_answer(client, 401, "", "WWW-Authenticate: Bearer\r\n");
    return false;
  }

  // Every path through here leaves an answer or a stream set up and the phase changed from
  // reading. advance() counts on it: a path without an answer would have it read the next request
  // in silence.
  void answer(Client& client) {
    const HttpRequest& request = client.reader.request();
    ++client.answered;
    // Must come before admitted(), whose answers already carry the Connection line. With
    // most_requests at 3 the third answer says "close" and ends the connection.
    client.close_after = !request.keep_alive || client.answered >= options.most_requests;
    // Comes before the method and the path are looked at, so a request without the token learns
    // nothing of either.
    if (!admitted(client))
      return;
    const bool head_only = request.method == "HEAD";
    if (request.method != "GET" && !head_only)
      return error_answer(client, 405, "the gallery is read-only\n",
                          "Allow: GET, HEAD\r\n");
    // A body is not read, and on a connection kept open its bytes would be taken for the next
    // request; this answer therefore closes it.
    if (request.has_body)
      return error_answer(client, 413, "the gallery takes no request bodies\n");
    const std::string path = request.target.substr(0, request.target.find('?'));
    // Only plain names: nothing encoded, nothing that climbs.
    if (path.find_first_of("%\\") != std::string::npos ||
        path.find("..") != std::string::npos || path.find("//") != std::string::npos)
      return plain_answer(client, 404, "text/plain", "not in the archive\n", {},
                          head_only);
    if (path == "/")
      return plain_answer(client, 200, "text/html; charset=utf-8", gallery_page(),
                          "Cache-Control: no-store\r\n", head_only);
    if (path == "/events")
      return start_stream(client, head_only);
    if (path == "/api/state")
      return plain_answer(client, 200, "application/json", state_json(),
                          "Cache-Control: no-store\r\n", head_only);
    if (path == "/api/status")
      return plain_answer(client, 200, "application/json", status_json() + "\n",
                          "Cache-Control: no-store\r\n", head_only);
    if (path == "/api/charts" || path == "/api/plan") {
      const std::string day = query_value(request.target, "day").value_or("");
      if (!day_text(day))
        return plain_answer(client, 400, "text/plain",
                            "day=YYYY-MM-DD is wanted, a UTC day\n", {}, head_only);
      return plain_answer(
          client, 200, "application/json",
          (path == "/api/plan"
               ? plan_json(day)
               : day_charts_json(day, query_value(request.target, "station").value_or(""),
                                 query_value(request.target, "site").value_or(""))) +
              "\n",
          "Cache-Control: no-store\r\n", head_only);
    }
    // Without a pick function the path is not recognised here and ends in the 404 at the bottom,
    // like any unknown one.
    if (path == "/api/pick" && options.pick) {
      const std::string channel = query_value(request.target, "channel").value_or("");
      if (!options.pick(channel))
        return plain_answer(client, 404, "text/plain", "no such channel\n", {},
                            head_only);
      return plain_answer(client, 200, "application/json",
                          "{\"picked\": " + json_string(channel) + "}\n",
                          "Cache-Control: no-store\r\n", head_only);
    }
    if (path == "/api/stations")
      return plain_answer(client, 200, "application/json", stations_json() + "\n",
                          "Cache-Control: no-store\r\n", head_only);
    // The prefix is cut off and the rest goes to a method that checks it; the exact paths above
    // need no such check.
    static const std::string remote = "/remote/";
    if (path.compare(0, remote.size(), remote) == 0)
      return remote_file(client, path.substr(remote.size()), head_only);
    if (path == "/favicon.ico")
      return plain_answer(client, 200, "image/x-icon", favicon,
                          "Cache-Control: max-age=86400\r\n", head_only);
    static const std::string archive = "/archive/";
    if (path.compare(0, archive.size(), archive) == 0)
      return archive_file(client, path.substr(archive.size()), request, head_only);
    plain_answer(client, 404, "text/plain", "not here\n", {}, head_only);
  }

  void archive_file(Client& client, const std::string& name, const HttpRequest& request,
                    bool head_only) {
    // Never blocks on what is not a file (a FIFO, a device) and never
    // follows a link.
    const int file =
        folder.get() >= 0 && archive_file_name(name)
            ? ::openat(folder.get(), name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)
            : -1;
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
      if (file >= 0)
        ::close(file);
      return plain_answer(client, 404, "text/plain", "not in the archive\n", {},
                          head_only);
    }
    // Everything below uses the size as it was at this moment; send_answer deals with a file that
    // has shrunk since.
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::string type = ends_with(name, ".png") ? "image/png" : "application/json";
    std::string extra = "Accept-Ranges: bytes\r\nCache-Control: max-age=3600\r\n";
    // Without a Range header, or with a range whose kind is neither unsatisfiable nor a part, the
    // whole file is sent with 200.
    const ByteRange range =
        request.range ? byte_range(*request.range, size) : ByteRange{};
    if (range.kind == ByteRange::Kind::unsatisfiable) {
      ::close(file);
      // A 416 tells the client the real size in place of a range, so that it can ask again
      // properly.
      extra += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
      return plain_answer(client, 416, type, "", extra, true);
    }
    const bool part = range.kind == ByteRange::Kind::part;
    const std::uint64_t first = part ? range.first : 0;
    // Both ends of a range are included: bytes 0-99 are 99 - 0 + 1 = 100 bytes.
    const std::uint64_t length = part ? range.last - range.first + 1 : size;
    if (part)
      extra += "Content-Range: bytes " + std::to_string(range.first) + "-" +
               std::to_string(range.last) + "/" + std::to_string(size) + "\r\n";
    client.out = answer_head(part ? 206 : 200, type, length, extra, client.close_after);
    client.sent = 0;
    client.phase = Client::Phase::writing;
    client.since = Clock::now();
    // No bytes of the file follow, so it is closed here and the client does not get it; the head
    // still gives the length.
    if (head_only || length == 0) {
      ::close(file);
      return;
    }
    // The client owns the file from here: answered() closes it once it is sent, or the client's
    // destructor does if the connection ends earlier.
    client.file = file;
    client.file_at = static_cast<off_t>(first);
    client.file_left = length;
  }

  // Another station's PNG or thumbnail, as the broker brought it.
  void remote_file(Client& client, const std::string& rest, bool head_only) {
    // A path like "site/name" is split at its first slash. With no slash the name stays empty,
    // which archive_file_name refuses for being too short, and the answer is 404.
    const std::size_t slash = rest.find('/');
    const std::string site = rest.substr(0, slash);
    const std::string name = slash == std::string::npos ? "" : rest.substr(slash + 1);
    const auto bytes = options.remote && station_name(site) && archive_file_name(name)
                           ? options.remote->file(site, name)
                           : std::nullopt;
    if (!bytes)
      return plain_answer(client, 404, "text/plain", "not among the stations' charts\n",
                          {}, head_only);
    plain_answer(client, 200, "image/png", *bytes, "Cache-Control: max-age=3600\r\n",
                 head_only);
  }

  // The archive's charts, each named with this station when there are others.
  std::string local_json(const ChartEntry& chart) const {
    // The station's name is put in as the first member by dropping the opening brace of the
    // chart's own object: {"a": 1} becomes {"station_site": "x", "a": 1}. This needs chart_json to
    // give an object with at least one member.
    const std::string json = chart_json(chart);
    return options.site.empty() ? json
                                : "{\"station_site\": " + json_string(options.site) +
                                      ", " + json.substr(1);
  }

  static std::string joined(std::vector<RemoteStations::Listed> charts) {
    // Newest first. The sort is stable, so charts with the same start keep the order in which the
    // caller put them.
    std::stable_sort(charts.begin(), charts.end(),
                     [](const auto& a, const auto& b) { return a.start > b.start; });
    std::string out = "[";
    // The list starts as "[", so a size above 1 means an entry is already there and a comma is
    // due.
    for (const auto& chart : charts)
      out += (out.size() > 1 ? ", " : "") + chart.json;
    return out + "]";
  }

  std::string day_charts_json(const std::string& day, const std::string& station,
                              const std::string& site) {
    // Without other stations the site is not looked at. With them, and this station named "a", an
    // empty site gives the charts of all, "a" gives the local ones alone and "b" those of b alone.
    if (!options.remote)
      return charts_json(chart_index().of_day(day, station));
    std::vector<RemoteStations::Listed> all;
    if (site.empty() || site == options.site)
      for (const ChartEntry* chart : chart_index().of_day(day, station))
        all.push_back({chart->start, local_json(*chart)});
    if (site != options.site)
      for (auto& chart : options.remote->of_day(day, station, site))
        all.push_back(std::move(chart));
    return joined(std::move(all));
  }

  std::string stations_json() const {
    return options.remote ? options.remote->stations_json() : "[]";
  }

  void start_stream(Client& client, bool head_only) {
    // Pages that stay open each keep a place for long; the limit leaves some for ordinary
    // requests.
    if (streams >= options.most_streams) {
      client.close_after = true;
      return plain_answer(client, 503, "text/plain", "too many pages open\n",
                          "Retry-After: 5\r\n", head_only);
    }
    // The answer has no length, so its end can be shown only by closing the connection.
    client.close_after = true;
    client.out = answer_head(200, "text/event-stream", std::nullopt,
                             "Cache-Control: no-store\r\n", true);
    client.sent = 0;
    client.since = Clock::now();
    // HEAD gets the same head but no stream: it goes the way of an ordinary answer and is not
    // counted in streams.
    if (head_only) {
      client.phase = Client::Phase::writing;
      return;
    }
    // Goes together with setting client.stream on the next line; close() undoes the count only
    // when it finds the reader.
    ++streams;
    client.stream = std::make_unique<GallerySnapshot::Reader>();
    client.phase = Client::Phase::streaming;
    client.next_heartbeat = client.since + options.heartbeat;
  }

  // Sends what it can of the answer; go_on once all of it is out.
  Step send_answer(std::uint64_t id, Client& client) {
    // Picks up where the last call stopped, first with the text and then with the file. Streams
    // use it too; they have no file, so for them it ends after the text.
    while (client.sent < client.out.size()) {
      // MSG_MORE tells the system that the file follows at once, so that the head need not travel
      // in a small packet of its own.
      const int more = client.file_left > 0 ? MSG_MORE : 0;
      const ssize_t put = ::send(client.fd, client.out.data() + client.sent,
                                 client.out.size() - client.sent, MSG_NOSIGNAL | more);
      if (put < 0 && errno == EINTR)
        continue;
      if (put < 0)
        return blocked(id, client);
      client.sent += static_cast<std::size_t>(put);
      // Each bit of progress starts the io_timeout again, so a slow client is kept as long as it
      // takes something.
      client.since = Clock::now();
    }
    std::size_t turn = 0;
    while (client.file_left > 0) {
      // The turn ends after 256 KiB although the socket might take more. Asking for EPOLLOUT
      // brings the client back on the next round, after the others have been served.
      if (turn >= file_turn) {
        set_interest(id, client, EPOLLOUT);
        return Step::wait;
      }
      const std::size_t piece = static_cast<std::size_t>(
          std::min<std::uint64_t>(client.file_left, file_turn - turn));
      const ssize_t put = ::sendfile(client.fd, client.file, &client.file_at, piece);
      if (put < 0 && errno == EINTR)
        continue;
      if (put < 0)
        return blocked(id, client);
      // The length has already been promised in the head, so closing early is the one way left to
      // tell the client that the file is incomplete.
      if (put == 0)
        return Step::close;  // the file grew shorter than its length said
      client.file_left -= static_cast<std::uint64_t>(put);
      turn += static_cast<std::size_t>(put);
      client.since = Clock::now();
    }
    return Step::go_on;
  }

  // Goes by errno, so it has to be called directly after the failed send, with nothing in between
  // that could change it.
  Step blocked(std::uint64_t id, Client& client) {
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return Step::close;
    // A stream also listens for input while it waits to send, because that is how it notices that
    // the page has gone.
    set_interest(
        id, client,
        client.phase == Client::Phase::streaming ? EPOLLIN | EPOLLOUT : EPOLLOUT);
    return Step::wait;
  }

  // An answer is out: the next request, or the end of the connection.
  Step answered(std::uint64_t id, Client& client) {
    if (client.file >= 0) {
      ::close(client.file);
      client.file = -1;
    }
    client.out.clear();
    client.sent = 0;
    // From here the time counts for the wait for the next request, or for the draining.
    client.since = Clock::now();
    if (client.close_after) {
      // What the client still sends is let go for a moment, so that the
      // answer reaches it before the connection closes.
      ::shutdown(client.fd, SHUT_WR);
      client.phase = Client::Phase::draining;
      set_interest(id, client, EPOLLIN);
      return Step::go_on;
    }
    // pending is left alone: a request that came together with the last one is in it, and
    // advance() goes on to read it at once.
    client.reader.reset();
    client.phase = Client::Phase::reading;
    return Step::go_on;
  }

  Step drain(Client& client) {
    // At most 16 reads of 16384 bytes, 256 KiB, in one turn. since is not renewed here, so a
    // client that neither closes nor passes most_drained is let go after io_timeout.
    for (int i = 0; i < 16; ++i) {
      const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
      if (got == 0 ||
          (got > 0 && (client.drained += static_cast<std::size_t>(got)) > most_drained))
        return Step::close;
      // Nothing to read for now, or an interrupted read, is no reason to close; the poller reports
      // the socket when there is more or when the client has closed.
      if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Step::wait
                                                                         : Step::close;
    }
    return Step::wait;
  }

  Step serve_stream(std::uint64_t id, Client& client) {
    // A page sends nothing more; its end is the end of the stream.
    for (int i = 0; i < 16; ++i) {
      // What arrives is thrown away; the read is made to learn of the closing.
      const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
      if (got == 0 ||
          (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        return Step::close;
      if (got < 0)
        break;
    }
    for (int round = 0; round < 16; ++round) {
      // New events are taken only when little is left to send. A page that reads slowly thus does
      // not make out grow without end; the snapshot's reader falls behind instead, and the stream
      // is closed below.
      if (client.out.size() - client.sent < stream_low_water) {
        // The part already sent is cut off first, so that out holds unsent bytes only and does not
        // grow over the life of the stream.
        client.out.erase(0, client.sent);
        client.sent = 0;
        // With 0ms it does not wait for a change, which would stop the loop for all clients.
        const GallerySnapshot::Changes changes =
            snapshot.changes_for(*client.stream, 0ms, options.lines_an_event);
        if (changes.closed || changes.fell_behind)
          return Step::close;
        const std::size_t before = client.out.size();
        add_events(client, changes);
        // An event shows that the stream lives just as a heartbeat does, so the next one is put
        // off.
        if (client.out.size() > before)
          client.next_heartbeat = Clock::now() + options.heartbeat;
      }
      // With nothing to send EPOLLOUT has to be off, or the poller would report the writable
      // socket without pause. snapshot_changed() takes the stream up again.
      if (client.sent == client.out.size()) {
        set_interest(id, client, EPOLLIN);
        return Step::wait;
      }
      const Step step = send_answer(id, client);
      if (step != Step::go_on)
        return step;
    }
    // More for this page on the next turn, after the others.
    set_interest(id, client, EPOLLIN | EPOLLOUT);
    return Step::wait;
  }

  // Turns one set of changes into events appended to out, each kind only if it changed. The
  // picture goes before the lines, so that a page knows the line length when the first rows come.
  void add_events(Client& client, const GallerySnapshot::Changes& changes) {
    std::string& out = client.out;
    if (changes.new_picture)
      out += event("picture",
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
    if (changes.spectrum)
      out += event("spectrum", spectrum_json(*changes.spectrum));
    if (changes.plan_changed) {
      // The plan of the station's day; a page showing another asks for it.
      const std::string day = iso_utc(changes.now_us).substr(0, 10);
      out += event("plan", "{\"day\": " + json_string(day) +
                               ", \"plan\": " + plan_json(day) + "}");
    }
    if (changes.archive_changed) {
      // A page learns of the charts it has not seen; what was there when it
      // came it asks for itself.
      const ArchiveIndex& charts = chart_index();
      if (!client.charts_seen)
        client.charts_seen = charts.last_number();
      const auto fresh = charts.after(*client.charts_seen);
      // Taken from the same index right after the list, and nothing is added in between on this
      // thread, so no chart falls between two events.
      client.charts_seen = charts.last_number();
      if (!fresh.empty()) {
        std::string list = "[";
        for (const ChartEntry* chart : fresh)
          list += (list.size() > 1 ? ", " : "") + local_json(*chart);
        out += event("archive", list + "]");
      }
    }
    if (changes.remote_changed && options.remote) {
      if (!client.remote_seen)
        client.remote_seen = options.remote->last_number();
      // Filled by after() along with the list. Asking last_number() separately could count a chart
      // that arrived after the list was made, and the page would not be told of it.
      std::uint64_t now = 0;
      auto fresh = options.remote->after(*client.remote_seen, now);
      client.remote_seen = now;
      if (!fresh.empty()) {
        std::string list = "[";
        for (const auto& chart : fresh)
          list += (list.size() > 1 ? ", " : "") + chart.json;
        // Charts of other stations go out under the same event name as the local ones; the page
        // tells them apart by what is in them.
        out += event("archive", list + "]");
      }
      // Compared per client, so each page gets the stations once for a version and not with each
      // remote chart.
      if (const std::uint64_t version = options.remote->stations_version();
          version != client.stations_seen) {
        client.stations_seen = version;
        out += event("stations", stations_json());
      }
    }
  }

  // The index, brought up to date with the charts published since.
  ArchiveIndex& chart_index() {
    // A shelf given in the options is preferred to the archive folder's own; without either the
    // index gets a null shelf.
    if (!index)
      index.emplace(options.shelf ? options.shelf : own_shelf.get());
    // The folder is not read again: new charts come in by the names the snapshot says were
    // published. Callers finish with the entries they were given before they call chart_index()
    // again.
    for (const std::string& png : snapshot.published_since(published_seen))
      index->add(png);
    return *index;
  }

  std::string status_json() {
    // A reader made for this one call has seen nothing yet, so it gets the present status; asking
    // for 0 lines leaves the picture out. The word null keeps the answer valid JSON when there is
    // no status.
    GallerySnapshot::Reader fresh;
    const std::string status = snapshot.changes_for(fresh, 0ms, 0).status_json;
    return status.empty() ? "null" : status;
  }

  // What the worldwide schedule says of an entry's chart; null for a line's.
  static std::string plan_chart_json(const ScheduleEntry& entry) {
    if (!entry.chart)
      return "null";
    std::string published;
    for (const double khz : entry.chart->khz)
      published += (published.empty() ? "" : ", ") + json_number(khz);
    return "{\"station\": " + json_string(entry.chart->station) +
           ", \"contents\": " + json_string(entry.chart->contents) +
           ", \"valid\": " + json_string(entry.chart->valid) + ", \"published_khz\": [" +
           published + "]}";
  }

  // The plan's broadcasts that begin on the day, with what became of each
  // as far as the station knows: a chart archived in its time, or what the
  // station said of it.
  std::string plan_json(const std::string& day) {
    // A copy kept until the end, because said below points into its outcomes.
    const PlanView plan = snapshot.plan();
    const auto midnight = parse_iso_utc(day + "T00:00:00Z");
    // No plan, or a day that is not a date, gives an empty list and not an error.
    if (!plan.schedule || !midnight)
      return "[]";
    const std::vector<const ChartEntry*> charts = chart_index().of_day(day, "");
    // The last said of each broadcast.
    std::map<std::pair<std::int64_t, std::string>, const PlanOutcome*> said;
    // A later outcome for the same start and label replaces the earlier one, so the order of
    // plan.outcomes decides.
    for (const PlanOutcome& o : plan.outcomes)
      said[{o.start_us, o.label}] = &o;
    std::string out = "[";
    for (const Occurrence& occurrence : occurrences_of_day(*plan.schedule, *midnight)) {
      const ScheduleEntry& entry = plan.schedule->entries[occurrence.entry];
      const auto found = said.find({occurrence.start_us, entry.label});
      const PlanOutcome* outcome = found == said.end() ? nullptr : found->second;
      // A chart of the worldwide schedule is listened for a minute early.
      const std::string from = iso_utc(
          occurrence.start_us - (entry.chart ? ScheduledKeyboard::measuring_lead_us : 0));
      const std::string to = iso_utc(occurrence.end_us);
      std::string received;
      // A chart belongs to the broadcast if it starts at or after from and before to, so one that
      // starts exactly at the end counts for the next. The times can be compared as text since
      // they are written alike, with the largest unit first.
      for (const ChartEntry* chart : charts)
        if (chart->start >= from && chart->start < to)
          received += (received.empty() ? "" : ", ") + json_string(chart->png);
      // A chart in the archive outweighs what was said, even "missed". An outcome that is neither
      // received nor missed means the broadcast is on the air, and no outcome at all leaves null.
      std::string result = "null";
      if (!received.empty() ||
          (outcome && outcome->result == PlanOutcome::Result::received))
        result = "\"received\"";
      else if (outcome && outcome->result == PlanOutcome::Result::missed)
        result = "\"missed\"";
      else if (outcome)
        result = "\"on the air\"";
      // True only when there is an outcome, which is why outcome may be followed below without
      // another test.
      const bool missed = result == "\"missed\"";
      out +=
          (out.size() > 1 ? ", " : "") + std::string("{\"start\": ") +
          json_string(iso_utc(occurrence.start_us)) + ", \"end\": " + json_string(to) +
          ", \"station\": " + json_string(entry.label) +
          ", \"contents\": " + json_string(entry.text) +
          ", \"khz\": " + json_number(entry.frequency_khz) +
          ", \"chosen\": " + json_number(outcome ? outcome->khz : entry.frequency_khz) +
          ", \"result\": " + result + ", \"band\": " +
          (missed && !outcome->band.empty() ? json_string(outcome->band)
                                            : std::string("null")) +
          ", \"charts\": [" + received + "], \"chart\": " + plan_chart_json(entry) + "}";
    }
    return out + "]";
  }

  void snapshot_changed() {
    // Streams that still have bytes to send are left out: they ask the snapshot themselves once
    // enough has gone. The numbers are collected first because advance() may erase a client from
    // the map.
    std::vector<std::uint64_t> waiting;
    for (const auto& [id, client] : clients)
      if (client->phase == Client::Phase::streaming && client->all_sent())
        waiting.push_back(id);
    for (const std::uint64_t id : waiting)
      advance(id, *clients.at(id));
  }

  // What the page shows, for a page that cannot follow the stream.
  std::string state_json() {
    // A fresh reader gives the whole present state and not a change; empty parts become null or an
    // empty list so that the JSON stays valid.
    GallerySnapshot::Reader fresh;
    const GallerySnapshot::Changes now = snapshot.changes_for(fresh, 0ms, 0);
    return "{\"status\": " + (now.status_json.empty() ? "null" : now.status_json) +
           ", \"schedule\": " + (now.schedule_json.empty() ? "[]" : now.schedule_json) +
           ", \"archive\": " + archive_list() +
           (options.remote ? ", \"stations\": " + stations_json() : std::string()) +
           "}\n";
  }

  std::string archive_list() {
    if (!options.remote)
      return charts_json(chart_index().newest(options.most_listed));
    // The newest most_listed of all must be among the newest most_listed of each side. With a
    // limit of 50 up to 100 are merged, sorted and cut to 50; cutting before sorting would lose
    // newer local charts, which stand behind the remote ones.
    std::vector<RemoteStations::Listed> all = options.remote->newest(options.most_listed);
    for (const ChartEntry* chart : chart_index().newest(options.most_listed))
      all.push_back({chart->start, local_json(*chart)});
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.start > b.start; });
    if (all.size() > options.most_listed)
      all.resize(options.most_listed);
    return joined(std::move(all));
  }
};

// Everything that can be refused, such as a missing folder or a port in use, is done before the
// threads start, so an exception from it leaves no thread running.
GalleryServer::GalleryServer(GallerySnapshot& snapshot,
                             std::optional<std::filesystem::path> archive,
                             Options options)
    : impl_(std::make_unique<Impl>(snapshot, std::move(options))) {
  // The threads hold this reference. It points to the Impl on the heap, which stays where it is
  // until both have been joined.
  Impl& impl = *impl_;
  if (archive) {
    impl.folder.reset(::open(archive->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (impl.folder.get() < 0)
      throw std::runtime_error("--serve: cannot open the archive folder " +
                               archive->string());
    // The shelf borrows the descriptor that impl.folder owns, and archive_file opens its files
    // through the same one.
    impl.own_shelf = std::make_unique<FolderShelf>(impl.folder.get());
  }
  impl.chart_index();  // the one read of the folder, before any request
  impl.listen_on(impl.options.address, impl.options.port);
  impl.poller.reset(::epoll_create1(EPOLL_CLOEXEC));
  impl.wake.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (impl.poller.get() < 0 || impl.wake.get() < 0)
    throw std::runtime_error(std::string("--serve: cannot watch connections: ") +
                             std::strerror(errno));
  impl.watch(impl.listener.get(), listener_id, EPOLLIN);
  impl.watch(impl.wake.get(), wake_id, EPOLLIN);
  // Started after the listener and the wake descriptor are watched and the index is made, since
  // all of that belongs to the loop thread from now on.
  impl.loop = std::thread([&impl] { impl.run(); });
  // The reception never waits on the server: a thread of its own waits on
  // the snapshot and wakes the loop.
  impl.watcher = std::thread([&impl] {
    // A result of 0 ends the thread, which stop() brings about by closing the snapshot. Any other
    // is kept as the state last seen, so that the next wait is for something newer.
    std::uint64_t seen = 0;
    while ((seen = impl.snapshot.wait_for_change(seen, std::chrono::hours(1))) != 0)
      impl.wake_up();
  });
}

// A thread that is still joinable when it is destroyed ends the whole program, so both are joined
// here if stop() was not called before.
GalleryServer::~GalleryServer() {
  stop();
}

// The port really bound, set in the constructor before the loop starts and not changed after.
int GalleryServer::port() const {
  return impl_->port;
}

void GalleryServer::stop() {
  if (impl_->stopped)
    return;
  impl_->stopped = true;
  // Set before the wake, so that the loop finds it when it comes round; the other way about it
  // could wake, see nothing and wait again.
  impl_->stopping = true;
  impl_->wake_up();
  // Must not be reached from the loop thread itself, which cannot join itself. Once this returns
  // all connections are closed.
  impl_->loop.join();
  // Ends the watcher's wait, which could otherwise last up to an hour, and has to come before its
  // join. It also closes the snapshot for anyone else who uses it.
  impl_->snapshot.close();
  impl_->watcher.join();
}

}  // namespace waveloom
