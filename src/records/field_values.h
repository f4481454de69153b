// Output of fixed-size values: one SoField call each.
#ifndef MDBFILTER_RECORDS_FIELD_VALUES_H
#define MDBFILTER_RECORDS_FIELD_VALUES_H

#include <cstdint>

#include "base/proc_data.h"

void PutIntegerField(int16_t position, int16_t width, VwProcData *proc);
void PutCurrencyField(int16_t position, VwProcData *proc);
void PutBytesField(int16_t position, int16_t width, VwProcData *proc);
void PutDateField(int16_t position, int16_t width, VwProcData *proc);

// Eight stored bytes (file order) as a double, by arithmetic alone.
double DoubleFromBytes(const uint8_t bytes[8]);

// Dates below this many days after the base day go out as zero bytes; the
// number's bits, as a little-endian binary64, are kSmallestDateBits.
constexpr double kSmallestDate = 1e-06;
constexpr uint64_t kSmallestDateBits = 0x3EB0C6F7A0B5ED8DULL;
// DoubleFromBytes(bytes) < kSmallestDate, decided from the bits.
bool BelowSmallestDate(const uint8_t bytes[8]);

#endif
