// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace waveloom {

// One panel of the gallery page, kept in a file of its own: its style, its
// markup (put at the end of the page's main grid) and its script (run once
// the page's own functions and event handlers are defined, before the event
// stream is followed).
struct PagePart {
  const char* style;
  const char* markup;
  const char* script;
};

extern const PagePart day_strip_part;  // gallery_page_day.cpp
extern const PagePart plan_part;       // gallery_page_plan.cpp
extern const PagePart viewer_part;     // gallery_page_viewer.cpp

// The page with its panels in place.
const std::string& gallery_page();

}  // namespace waveloom
