#include "catalog/catalog_walk.h"
uint16_t FindNextTable(VwProcData *) {
  return kNoMoreTables;
}
uint16_t ParseCatalogRow(int16_t, uint32_t, VwProcData *) {
  return 0;
}
