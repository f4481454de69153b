// The field pass: the table's columns from the column catalog, described to
// the host.
#ifndef MDBFILTER_CATALOG_FIELD_PASS_H
#define MDBFILTER_CATALOG_FIELD_PASS_H

#include "base/proc_data.h"

// The field pass alone: SoFieldInfoBegin, one SoFieldInfo per column,
// SoFieldInfoEnd.
void DescribeFields(VwProcData *proc);

// VwStreamSection's work: announces the current table, runs the field pass
// and puts the row reader on the table's first data page. Damage ends in
// SoBail.
void StartSection(HostStream *stream, VwProcData *proc);

#endif
