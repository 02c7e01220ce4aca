#include "platform/run_end.h"

#include "platform/failure.h"

namespace waveloom {

Bytes EndingKeyboard::poll() {
  if (status_)
    throw HostInterrupt{*status_};
  for (RunEnd* end : ends_) {
    if (const auto status = end->ending()) {
      status_ = status;
      return extended_key(scan::f10);
    }
  }
  return keys_.poll();
}

}  // namespace waveloom
