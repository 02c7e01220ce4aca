#include "software_controllers/controller_settings.h"

#include "base/density_table.h"

namespace waveloom {

int line_length_of(const ControllerSettings& settings) {
  return density_of(settings.prtype, settings.graphics) *
         width_factor_of(settings.prtype);
}

}  // namespace waveloom
