// An object catalog row: where its name lies. Both the catalog walk and the
// older variant's property-row search read it.
//
// An object catalog row, positions from its start S; L its length and
// E = S + L its end:
// Offset  | Size | Content
//       0 |    2 | L
//   E - 4 |    1 | entry 1 of the variable table: where the name begins
//   E - 5 |    1 | entry 2: where the value after the name begins
// (catalog_walk.cpp has the whole row.)
#ifndef MDBFILTER_CATALOG_CATALOG_ROW_H
#define MDBFILTER_CATALOG_CATALOG_ROW_H

#include <cstdint>

#include "base/byte_reader.h"

// Where the name of the catalog row at start s of the page lies: the row's
// end, the name's first byte and its whole length (0 when its second entry
// lies below its first), not cut and not tested against the page. False when
// the row's length or its name entries do not lie within the page.
bool CatalogRowName(ByteSpan page, int32_t s, int32_t *end, int32_t *nameStart,
                    int32_t *nameLength);

#endif
