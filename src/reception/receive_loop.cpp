#include "reception/receive_loop.h"

namespace waveloom {

// Placeholder until this activity is built.
Activity picture_start(Program&) { return Activity::main_menu; }

}  // namespace waveloom
