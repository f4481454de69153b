// The property value of a table (its catalog row's last long value): the
// properties of the table and of each of its columns.
//
// Offset (in the value) | Size | Content
//                     0 |    4 | "KKD" and a zero byte
//                     4 |      | blocks, one after the other, each:
//                    +0 |    4 | the block's length, these 6 bytes included
//                    +4 |    2 | its type: 0x80 the name table, 0 the table's
//                       |      | own block, 1 a column's
//                    +6 |      | the name table: entries of a 16-bit length n
//                       |      | and n bytes, to the block's end; entry k
//                       |      | names property k
//                    +6 |    4 | other blocks: the name entry's length, 6 + n
//                   +10 |    2 | n
//                   +12 |    n | the column's name (none for the table)
//            +6 + 6 + n |      | property entries, to the block's end:
//                    +0 |    2 | the entry's length
//                    +2 |    1 | 1 for the engine's own properties
//                    +3 |    1 | the value's Access type
//                    +4 |    2 | the number of the property's name
//                    +6 |    2 | the value's length
//                    +8 |      | the value
// Numbers little-endian. A value is taken by its length: one byte is a
// Yes/No or a Byte whatever the type says (real files give a Long type to
// one-byte Required values), two an Integer, four a Long.
#ifndef MDBFILTER_HOST_PROPERTY_VALUE_H
#define MDBFILTER_HOST_PROPERTY_VALUE_H

#include <string>
#include <string_view>
#include <vector>

#include "reading/structure_model.h"
#include "text/code_page.h"

namespace mdbhost {

struct PropertyBlock {
  bool table = false;  // the table's own block
  std::string column;  // a column's name, UTF-8
  std::vector<Property> properties;
};

// The blocks of a property value, names and texts decoded from the file's
// code page. False when the bytes are no property value or a length runs
// past their end; the blocks read before that are kept.
bool ReadPropertyValue(std::string_view bytes, TextDecoder &decoder,
                       std::vector<PropertyBlock> *blocks);

// The properties a column and a table keep in the model's own fields.
void TakeColumnProperties(const std::vector<Property> &properties, ColumnStructure *column);
void TakeTableProperties(const std::vector<Property> &properties, TableStructure *table);

}  // namespace mdbhost

#endif
