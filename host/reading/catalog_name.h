// A table's whole name. The filter announces at most 16 bytes of it
// (SoSectionName); the section block's catalogRowPos names the table's row
// in the object catalog, where the whole name lies. The host reads it there
// itself, and takes it only when it begins with the bytes announced.
#ifndef MDBFILTER_HOST_CATALOG_NAME_H
#define MDBFILTER_HOST_CATALOG_NAME_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mdbhost {

// Reads one 2048-byte page into the buffer; false when it cannot.
using PageSource = std::function<bool(uint32_t page, uint8_t *bytes)>;

// The bytes of the whole name from the catalog row at rowPosition (catalog
// page * 2048 + row start), or the announced bytes when the row does not
// hold a name that begins with them.
std::string WholeTableName(const PageSource &read, uint32_t rowPosition,
                           std::string_view announced);

}  // namespace mdbhost

#endif
