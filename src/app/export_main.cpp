#include <iostream>

#include "export/export_command.h"

int main(int argc, char** argv) {
  return waveloom::run_export({argv + 1, argv + argc}, std::cout, std::cerr);
}
