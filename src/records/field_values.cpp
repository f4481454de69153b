#include "records/field_values.h"
void PutIntegerField(int16_t, int16_t, VwProcData *) {}
void PutCurrencyField(int16_t, VwProcData *) {}
void PutBytesField(int16_t, int16_t, VwProcData *) {}
void PutDateField(int16_t, int16_t, VwProcData *) {}
double DoubleFromBytes(const uint8_t *) {
  return 0.0;
}
