// Which of the two file variants a database is.
#ifndef MDBFILTER_PAGES_VARIANT_DETECT_H
#define MDBFILTER_PAGES_VARIANT_DETECT_H

#include <cstdint>

#include "base/proc_data.h"

constexpr uint16_t kDetectDamaged = 0xFFFF;

// The page-23 test: 2 (newer) when a row on page 23 or a page chained from it
// holds "KKD", "Acc" and "2.0" at its bytes 10, 22 and 56, 1 (older) when
// none does, or 0xFFFF for a chained page whose row count is 2048 or more.
uint16_t DetectDbFormat(VwProcData *proc);

#endif
