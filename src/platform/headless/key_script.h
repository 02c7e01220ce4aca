#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

// One key of a key script: the code the keyboard yields, its name in the
// event log and the virtual time to wait before it arrives.
struct ScriptKey {
  Bytes code;
  std::string token;
  std::int64_t wait_us = 0;
};

struct KeyScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a key script; an unknown token or a malformed one throws
// KeyScriptError naming it.
std::vector<ScriptKey> parse_key_script(const std::string& script);

}  // namespace waveloom
