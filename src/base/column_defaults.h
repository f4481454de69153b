// The defaults of the column table's entries 0..254, which the open and the
// catalog walk give it before any property block is read.
#ifndef MDBFILTER_BASE_COLUMN_DEFAULTS_H
#define MDBFILTER_BASE_COLUMN_DEFAULTS_H

#include "base/proc_data.h"

enum class ColumnDefaults {
  kWidth,             // the width alone
  kDisplay,           // the width, no format, format flags 0, the decimals
  kDisplayEmptyName,  // the same, and an empty name (no column)
};

inline void SetColumnDefaults(VwProcData *proc, ColumnDefaults which) {
  for (int i = 0; i < kDefaultedColumnEntries; ++i) {
    ColumnDesc &c = proc->section.columns[i];
    c.width = kDefaultWidth;
    if (which == ColumnDefaults::kWidth) continue;
    c.format = kNoFormat;
    c.formatFlags = 0;
    c.decimals = kDefaultDecimals;
    if (which == ColumnDefaults::kDisplayEmptyName) c.name[0] = '\0';
  }
}

#endif  // MDBFILTER_BASE_COLUMN_DEFAULTS_H
