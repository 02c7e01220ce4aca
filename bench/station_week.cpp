// SPDX-License-Identifier: GPL-3.0-or-later
// A week of the station on virtual time: waveloom-fax headless with a
// schedule of four broadcasts a day, the controller simulator sending one
// chart at each, the archive and the gallery, while pages come and go on the
// event stream from another thread. At the end of each virtual day (seen in
// the archive's names) it samples the program's resident memory, open files
// and threads; at the end it checks that every broadcast left one whole
// chart with its record, that nothing else was archived and that nothing is
// left under way. Exits 1 when a check fails or a figure grew after day 1
// (memory by 1 MiB or more, threads or open files at all).
//
//   waveloom_station_week [DAYS]   (7)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/settings_text.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Sample {
  long rss_kib = 0, threads = 0, files = 0;
};

Sample sample_of(pid_t pid) {
  Sample sample;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0)
      sample.rss_kib = std::stol(line.substr(6));
    if (line.rfind("Threads:", 0) == 0)
      sample.threads = std::stol(line.substr(8));
  }
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    (void)entry;
    ++sample.files;
  }
  return sample;
}

// The day of the newest record in the archive, counted from 1, and how many
// records there are.
std::pair<int, int> newest_day(const fs::path& archive) {
  int newest = 0, records = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(archive, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 8 && name.compare(0, 6, "202612") == 0 &&
        name.substr(name.size() - 5) == ".json") {
      newest = std::max(newest, std::stoi(name.substr(6, 2)) - 19);
      ++records;
    }
  }
  return {newest, records};
}

// A page that opens the event stream, reads it for a moment and goes.
void visit(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET /events HTTP/1.1\r\nHost: x\r\n\r\n";
    if (::write(s, request.data(), request.size()) > 0) {
      timeval wait{0, 100'000};
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char block[4096];
      for (int i = 0; i < 3 && ::read(s, block, sizeof block) > 0; ++i) {
      }
    }
  }
  ::close(s);
}

int week(int days) {
  const TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const char* labels[] = {"analysis", "forecast", "waves", "ice"};
  put(dir / "schedule",
      "00:10 30 7878.1 analysis\n06:10 30 7878.1 forecast ioc=576\n"
      "12:10 30 3853.1 waves\n18:10 30 10098.1 ice lpm=120\n");
  const fs::path archive = dir / "archive";
  const std::string err = (dir / "err").string();
  std::vector<std::string> arguments = {
      WAVELOOM_FAX_BINARY,
      "--video=headless",
      "--keys=/dev/null",
      "--idle-exit=100000000",
      "--max-time=" + std::to_string(days * 86400),
      "--dir=" + dir.path().string(),
      "--com1=sim:gap=1",
      "--archive=" + archive.string(),
      "--schedule=" + (dir / "schedule").string(),
      "--serve=127.0.0.1:" + std::to_string(free_port()),
      "--utc-start=2026-12-20T00:00:00Z"};
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = start_program(arguments, "/dev/null", err);
  if (pid < 0) {
    std::cerr << "cannot start " << arguments[0] << "\n";
    return 1;
  }

  // The gallery's port, once the program says it listens.
  int port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    std::smatch match;
    const std::string said = contents(err);
    if (std::regex_search(said, match, std::regex("gallery on http://127.0.0.1:(\\d+)/")))
      port = std::stoi(match[1]);
    else
      std::this_thread::sleep_for(10ms);
  }
  std::atomic<bool> done{false};
  std::atomic<long> visits{0};
  std::thread pages([&] {
    while (!done && port != 0) {
      visit(port);
      ++visits;
    }
  });

  std::map<int, Sample> samples;  // at the first chart of the next day
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      break;
    // Each day once its last chart is in: at the next day's first, or for
    // the last day at its fourth.
    const auto [day, records] = newest_day(archive);
    if (day >= 2 && !samples.count(day - 1))
      samples[day - 1] = sample_of(pid);
    if (records == 4 * days && !samples.count(days))
      samples[days] = sample_of(pid);
    std::this_thread::sleep_for(20ms);
  }
  done = true;
  pages.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  bool fine = WIFEXITED(status) && WEXITSTATUS(status) == 124;
  int charts = 0, whole = 0, others = 0, left = 0;
  for (const auto& entry : fs::directory_iterator(archive)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      ++left;
      continue;
    }
    if (name.size() < 5 || name.substr(name.size() - 5) != ".json")
      continue;
    const std::string record = contents(entry.path());
    bool scheduled = false;
    for (const char* label : labels)
      scheduled =
          scheduled || name.find(std::string("-") + label + ".json") != std::string::npos;
    if (!scheduled) {
      ++others;
      continue;
    }
    ++charts;
    whole += record.find("\"complete\": true") != std::string::npos &&
             record.find("\"lines\": 240,") != std::string::npos &&
             record.find("\"damaged_lines\": []") != std::string::npos &&
             fs::exists(archive / (name.substr(0, name.size() - 5) + ".png"));
  }
  std::printf("%d virtual days in %.1f s, %ld page visits\n", days, seconds,
              visits.load());
  std::printf("charts: %d of %d scheduled, %d whole, %d others, %d left under way\n",
              charts, 4 * days, whole, others, left);
  std::printf("day  rss KiB  threads  open files\n");
  for (const auto& [day, s] : samples)
    std::printf("%3d  %7ld  %7ld  %10ld\n", day, s.rss_kib, s.threads, s.files);
  fine = fine && charts == 4 * days && whole == charts && others == 0 && left == 0;
  // Flat after the first day, which warms up what the rest reuse.
  if (samples.count(2)) {
    const Sample& first = samples[2];
    for (const auto& [day, s] : samples)
      fine = fine && (day < 2 || (s.rss_kib - first.rss_kib < 1024 &&
                                  s.threads == first.threads && s.files == first.files));
  }
  if (!fine)
    std::printf("FAILED (exit status %d)\n%s", WEXITSTATUS(status),
                contents(err).c_str());
  return fine ? 0 : 1;
}

}  // namespace
}  // namespace waveloom

int main(int argc, char** argv) {
  return waveloom::week(argc > 1 ? std::atoi(argv[1]) : 7);
}
