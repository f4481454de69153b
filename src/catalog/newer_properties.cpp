#include "catalog/newer_properties.h"
void ReadColumnProps2(VwProcData *) {}
