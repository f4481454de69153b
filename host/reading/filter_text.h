// The bytes of what the filter sends as text, as both the table reader and
// the sample pass take them: the table name it announces (at most the
// tableName field's bytes, to the first NUL), a field description's name
// (to the first NUL of its field), and the characters of a text value (a
// character above 0xFF is a double-byte one: its two bytes, high first).
#ifndef MDBFILTER_HOST_FILTER_TEXT_H
#define MDBFILTER_HOST_FILTER_TEXT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "mdbfilter/mdbfilter.h"

namespace mdbhost {

// SoSectionName's name; empty for none.
inline std::string_view AnnouncedName(const char *name) {
  return name != nullptr ? std::string_view(name, strnlen(name, MDB_TABLE_NAME_SIZE))
                         : std::string_view();
}

inline std::string_view FieldName(const FieldInfoRecord &info) {
  return std::string_view(info.name, strnlen(info.name, sizeof info.name));
}

// Appends one SoChar character's bytes.
inline void AppendCharacter(std::string &bytes, uint32_t character) {
  constexpr uint32_t kSingleByteMax = 0xFF;
  if (character > kSingleByteMax) bytes += static_cast<char>((character >> 8) & 0xFF);
  bytes += static_cast<char>(character & 0xFF);
}

}  // namespace mdbhost

#endif
