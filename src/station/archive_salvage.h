// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "station/archive_folder.h"

namespace waveloom {

// The files of the archive's picture number n while it is under way, each
// under a name the gallery does not show: the PNG and grey PNG growing, the
// record written first (at its first line), and the final record written
// before the picture is given its names.
std::string growing_png_name(unsigned long n);
std::string growing_grey_name(unsigned long n);
std::string first_record_name(unsigned long n);
std::string final_record_name(unsigned long n);

// A record as the archive writes them, one field a line, with one field
// given another value; unchanged when it has no such field.
std::string with_field(const std::string& record, const std::string& key,
                       const std::string& value);
// The value of a field as written; empty when there is none.
std::string field_of(const std::string& record, const std::string& key);
// The record was written to its end.
bool whole_record(const std::string& record);

struct Salvage {
  int kept = 0;        // pictures given their names with their records
  int removed = 0;     // leftovers that held no whole line
  int failed = 0;      // left for the next start
  std::string reason;  // of the first failure
};

// Finishes what a run that ended without closing (a crash, a power cut,
// kill -9) left under way in the folder: a picture whose final record was
// written is given its names; one still growing is kept up to its last
// whole line as a partial chart with its record; a leftover that holds no
// whole line is removed. Never follows a link or touches what is not its own.
Salvage salvage_leftovers(ArchiveFolder& folder);

// What a salvage did, in one line; empty when it found nothing.
std::string salvage_report(const Salvage& salvage);

}  // namespace waveloom
