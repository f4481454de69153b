#include "catalog/older_properties.h"
uint16_t IsPropertyRow(int16_t, int16_t *, VwProcData *) {
  return 0;
}
uint16_t ReadColumnProps1(VwProcData *) {
  return 0;
}
