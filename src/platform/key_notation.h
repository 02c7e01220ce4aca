// SPDX-License-Identifier: GPL-3.0-or-later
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

// A string as a key script and the event log write it: in double quotes,
// with bytes outside 32-126 and the quote and backslash written as \xNN.
std::string quoted(const Bytes& bytes);

// Reads a key script; an unknown token or a malformed one throws
// KeyScriptError naming it.
std::vector<ScriptKey> parse_key_script(const std::string& script);

}  // namespace waveloom
