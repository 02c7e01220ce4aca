#include "app/launch.h"

#include <stdexcept>

#include "app/headless_launch.h"
#include "app/host_options.h"

namespace waveloom {

int launch(const std::vector<std::string>& arguments, std::ostream& out,
           std::ostream& err) {
  try {
    const HostOptions options = parse_host_options(arguments);
    if (options.help) {
      out << host_options_help;
      return 0;
    }
    if (options.video == Video::sdl) {
      throw OptionError(
          "--video=sdl: the window is not available yet; use --video=headless");
    }
    return run_headless_launch(options);
  } catch (const std::runtime_error& error) {  // a bad option, key script or dump file
    err << "waveloom-fax: " << error.what() << '\n';
    return 2;
  }
}

}  // namespace waveloom
