/*
 * Resolves a display-format name to its host code and flags by linear search of a constant table.
 */
#include "catalog/format_names.h"

#include <cstring>

namespace {

// Rows may share values, as General Date and Short Date do.
const FormatName kFormatNames[] = {
    {"General Number", 0x0, 0x8},
    {"Currency", 0x1, 0xA8},
    {"Fixed", 0x4, 0x8},
    {"Standard", 0x0, 0x8},
    {"Percent", 0x2, 0x0},
    {"Scientific", 0x3, 0x0},
    {"General Date", 0x688, 0x214100},
    {"Long Date", 0x688, 0x209800},
    {"Medium Date", 0x650, 0x212200},
    {"Short Date", 0x688, 0x214100},
    {"Long Time", 0x1000, 0xC0000},
    {"Medium Time", 0x1000, 0xA0000},
    {"Short Time", 0x1000, 0x20000},
};

}  // namespace

const FormatName *LookupFormatName(const uint8_t *text, int32_t length) {
  for (const FormatName &row : kFormatNames) {
    // Comparing lengths first keeps memcmp inside row.name and makes a negative length match
    // nothing.
    if (static_cast<int32_t>(std::strlen(row.name)) == length &&
        std::memcmp(row.name, text, static_cast<size_t>(length)) == 0) {
      return &row;
    }
  }
  return nullptr;
}
