#include "reception/receive_menu.h"

namespace waveloom {

// Placeholder until this activity is built.
Activity receive_menu(Program&) { return Activity::main_menu; }

}  // namespace waveloom
