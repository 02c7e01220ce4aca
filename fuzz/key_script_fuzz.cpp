// SPDX-License-Identifier: GPL-3.0-or-later
// Any text as a key script: refused with a reason that names the script, or
// read into keys that each yield a code and a name, the names read back as
// the same keys, and no wait overflows the virtual time it is added to.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/key_notation.h"
#include "platform/virtual_clock.h"

using namespace waveloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<ScriptKey> keys;
  try {
    keys = parse_key_script(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const KeyScriptError& error) {
    FUZZ_REQUIRE(std::string(error.what()).rfind("key script: ", 0) == 0);
    return 0;
  }
  std::int64_t at_us = 0;
  std::string names;
  for (const ScriptKey& key : keys) {
    FUZZ_REQUIRE(!key.code.empty() && !key.token.empty());
    FUZZ_REQUIRE(key.wait_us >= 0 && key.wait_us <= longest_span_us);
    at_us = later_by(at_us, key.wait_us);
    FUZZ_REQUIRE(at_us >= 0);
    names += key.token + " ";
  }
  // A quoted byte is named in the event log's \xNN form, which a script does
  // not take back; every other name is a script's own word.
  if (names.find("\\x") != std::string::npos)
    return 0;
  const std::vector<ScriptKey> again = parse_key_script(names);
  FUZZ_REQUIRE(again.size() == keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    FUZZ_REQUIRE(again[i].code == keys[i].code && again[i].token == keys[i].token);
  return 0;
}
