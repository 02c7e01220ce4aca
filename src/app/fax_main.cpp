// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include "app/launch.h"

// Passes the arguments after the program name to launch().
int main(int argc, char** argv) {
  return waveloom::launch({argv + 1, argv + argc}, std::cout, std::cerr);
}
