// Display properties of the newer variant, from the table's property value.
#ifndef MDBFILTER_CATALOG_NEWER_PROPERTIES_H
#define MDBFILTER_CATALOG_NEWER_PROPERTIES_H

#include "base/proc_data.h"

// Sets width, format and formatFlags of the columns the property value at
// propertyPage/propertyRow names. Damage ends in SoBail.
void ReadNewerDisplayProperties(VwProcData *proc);

#endif
