// The variant of a file whose page 23 holds no marker row, told by one value:
// the property value of its first user table.
#ifndef MDBFILTER_CATALOG_VARIANT_BY_REFERENCE_H
#define MDBFILTER_CATALOG_VARIANT_BY_REFERENCE_H

#include <cstdint>

#include "base/proc_data.h"

// Walks the object catalog from its first page (save.catalogPage) to the
// first user table whose row holds a property reference (as the newer
// variant reads one), and answers 2 (newer) when the row that reference names
// is a property value of the newer kind, 1 (older) otherwise, also when no
// table has a reference. Changes nothing but the page buffer.
uint16_t VariantByPropertyReference(VwProcData *proc);

#endif
