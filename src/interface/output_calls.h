// One typed way to call each output routine the filter uses.
//
// Every call passes the record's user words last. A slot that holds SODummy
// is not called at all: the do-nothing routine then stands for any
// signature, and SoBreak's answer counts as 0 (go on reading).
#ifndef MDBFILTER_INTERFACE_OUTPUT_CALLS_H
#define MDBFILTER_INTERFACE_OUTPUT_CALLS_H

#include "interface/proc_data.h"

void CallSoChar(uint16_t character, VwProcData *proc);
void CallSoSpecial(int32_t code, VwProcData *proc);
int32_t CallSoBreak(int32_t kind, uint32_t breakWord, VwProcData *proc);
void CallSoField(const void *value, VwProcData *proc);
void CallSoVarField(const void *chunk, uint16_t count, uint16_t more, VwProcData *proc);
void CallSoVarFieldMore(const void *chunk, uint16_t count, uint16_t more, VwProcData *proc);
void CallSoFieldInfoBegin(VwProcData *proc);
void CallSoFieldInfo(const FieldInfoRecord *info, VwProcData *proc);
void CallSoFieldInfoEnd(VwProcData *proc);
void CallSoSectionType(int32_t kind, int32_t a, int32_t b, VwProcData *proc);
void CallSoSectionName(const char *name, VwProcData *proc);
void CallSoBail(int32_t code, VwProcData *proc);
void CallSoCharSet(uint32_t charSet, VwProcData *proc);
void CallSoDateBase(int32_t a, int32_t julianDay, int32_t c, int32_t d, VwProcData *proc);
void CallSoTextBegin(VwProcData *proc);

#endif  // MDBFILTER_INTERFACE_OUTPUT_CALLS_H
