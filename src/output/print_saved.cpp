#include "output/print_saved.h"

namespace waveloom {

// Placeholder until this activity is built.
Activity print_saved(Program&) { return Activity::main_menu; }

}  // namespace waveloom
