#pragma once

// A lower layer that reaches up: the build must refuse it.
#include "high/top.h"
