// Output of fixed-size values: one SoField call each.
#ifndef MDBFILTER_RECORDS_FIELD_VALUES_H
#define MDBFILTER_RECORDS_FIELD_VALUES_H

#include <cstdint>

#include "interface/proc_data.h"

void PutIntegerField(int16_t position, int16_t width, VwProcData *proc);
void PutCurrencyField(int16_t position, VwProcData *proc);
void PutBytesField(int16_t position, int16_t width, VwProcData *proc);
void PutDateField(int16_t position, int16_t width, VwProcData *proc);

// Eight stored bytes (file order) as a double, by arithmetic alone.
double DoubleFromBytes(const uint8_t bytes[8]);

#endif
