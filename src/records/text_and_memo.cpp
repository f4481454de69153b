#include "records/text_and_memo.h"
void PutTextField(int16_t, int16_t, VwProcData *) {}
void PutMemoField(int16_t, int16_t, int16_t, VwProcData *) {}
