// The column plan of the current table (base/proc_data.h): made from the
// column table when the row reader first needs it after the plan's sources
// changed.
#ifndef MDBFILTER_RECORDS_COLUMN_PLAN_H
#define MDBFILTER_RECORDS_COLUMN_PLAN_H

#include "base/proc_data.h"

// Makes the plan of the section's columns unless it is ready.
void EnsureColumnPlan(VwProcData *proc);

#endif
