// The field pass: the table's columns from the column catalog, described to
// the host.
#ifndef MDBFILTER_CATALOG_FIELD_PASS_H
#define MDBFILTER_CATALOG_FIELD_PASS_H

#include "interface/proc_data.h"

void DescribeFields(VwProcData *proc);

#endif
