#pragma once

#include "low/reaches_up.h"
