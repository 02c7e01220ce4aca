// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A lower layer that reaches up: the build must refuse it.
#include "high/top.h"
