#include "shell/printer_menu.h"

namespace waveloom {

// Placeholder until this activity is built.
Activity printer_menu(Program&) { return Activity::main_menu; }

}  // namespace waveloom
