// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Standard C++ is fine in every layer; the operating system's headers only
// in a layer that owns them.
#include <sys/types.h>
#include <unistd.h>

#include <vector>
