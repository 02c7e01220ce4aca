// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/controller_settings.h"

#include "base/density_table.h"

namespace waveloom {

int line_length_of(const ControllerSettings& settings) {
  if (const int density = density_of(settings.prtype, settings.graphics))
    return density * width_factor_of(settings.prtype);
  // A printer type the controller has no densities for prints as type 0.
  return density_of(0, settings.graphics) * width_factor_of(0);
}

}  // namespace waveloom
