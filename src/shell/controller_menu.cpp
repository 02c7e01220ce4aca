#include "shell/controller_menu.h"

namespace waveloom {

// Placeholder until this activity is built.
Activity controller_menu(Program&) { return Activity::main_menu; }

}  // namespace waveloom
