// The host's own look at the object catalog and the tables' data pages, for
// a salvage that names what it lost: the user tables the catalog lists (also
// those the reader could not come to), where the catalog's chain of pages is
// cut off, and where a table's chain of data pages is.
#ifndef MDBFILTER_HOST_CATALOG_LISTING_H
#define MDBFILTER_HOST_CATALOG_LISTING_H

#include <cstdint>
#include <string>
#include <vector>

#include "reading/catalog_name.h"

namespace mdbhost {

struct CatalogTable {
  uint32_t rowPosition = 0;  // catalog page * 2048 + the row's start
  uint16_t definitionPage = 0;
  std::string name;  // the name's bytes, up to a NUL
};

struct CatalogListing {
  std::vector<CatalogTable> tables;  // in catalog order
  // The first page of the catalog's chain that could not be read (0: none):
  // the rows it and the pages after it hold are unknown.
  uint32_t unreadPage = 0;
};

// Every user table's row, as the filter's catalog walk takes them; each
// page met once.
CatalogListing ListUserTables(const PageSource &read);

// The first page of the table's chain of data pages, from its definition
// page on, that cannot be read (the definition page itself included), or 0
// when the whole chain can.
uint32_t FirstUnreadDataPage(const PageSource &read, uint16_t definitionPage);

}  // namespace mdbhost

#endif
