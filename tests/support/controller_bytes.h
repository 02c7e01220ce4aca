// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace waveloom {

// What the controller receives, written out byte by byte.
inline const std::string wake_up = "***";
inline const std::string break_in_bytes = "\x03\x03\x03";
// The set-up sequence with the default settings.
inline const std::string default_set_up =
    "\r" + break_in_bytes +
    "FAX\rFULLDUP ON\rECHO OFF\rWIDESHFT ON\rPRTYPE 2\rFSPEED 2\rASPECT 2\rGRAPHICS 4\r"
    "PRCON OFF\rPRFAX OFF\rPROUT OFF\rVHF OFF\r";
inline const std::string leave = break_in_bytes + "RCVE\r";

}  // namespace waveloom
