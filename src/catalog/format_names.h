// Access display-format names and the host's format code and flags.
#ifndef MDBFILTER_CATALOG_FORMAT_NAMES_H
#define MDBFILTER_CATALOG_FORMAT_NAMES_H

#include <cstdint>

struct FormatName {
  const char *name;  // at most 15 characters
  uint16_t code;
  uint32_t flags;
};

// Flags that custom format texts add: those of "Medium Date" for d m w y,
// those of "Long Time" for h n s t.
constexpr uint32_t kDateLetterFlags = 0x212200;
constexpr uint32_t kTimeLetterFlags = 0xC0000;

// The row whose name equals text exactly (length and case), or null.
const FormatName *LookupFormatName(const uint8_t *text, int32_t length);

#endif
