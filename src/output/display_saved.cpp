#include "output/display_saved.h"

namespace waveloom {

// Placeholder until this activity is built.
Activity display_saved(Program&) { return Activity::main_menu; }

}  // namespace waveloom
