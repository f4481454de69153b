/*
 * mdbfilter: the host's view of the stream filter for databases of the old
 * 2048-byte-page layout.
 *
 * A host loads the library at run time, asks VwGetRtns for the table of
 * entry points, and drives them in this order:
 *
 *   VwGetRtns, VwGetInfo (as it likes)
 *   VwAllocProc -> record
 *   VwLocalUp          (resets every output routine slot, so it comes first)
 *   VwSetSoRtn         (once per output routine the host offers)
 *   VwSetUser          (the two words passed last to every output routine)
 *   VwStreamOpen       (0 open, 9 not this type or damaged, 10 no user table)
 *   per section:  VwStreamSection, then VwStreamRead until a break is
 *                 answered with non-zero or the end-of-file break is sent
 *   VwStreamClose, VwLocalDown, VwFreeProc
 *
 * Between calls a host may save a position with VwStreamTell, VwGetData and
 * VwGetSectionData and go back to it with VwSetData, VwSetSectionData and
 * VwStreamSeek.
 *
 * Every structure below that crosses the boundary is laid out with fixed-width
 * fields only; sizes and offsets are pinned at the end of this header.
 */
#ifndef MDBFILTER_MDBFILTER_H
#define MDBFILTER_MDBFILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Sizes and constants ------------------------------------------------ */

enum {
  MDB_PAGE_SIZE = 2048,
  MDB_SAVE_BLOCK_SIZE = 40,       /* VwGetData / VwSetData area */
  MDB_SECTION_BLOCK_SIZE = 14384, /* VwGetSectionData / VwSetSectionData area */
  MDB_FILTER_TYPE = 1218,         /* the only type number VwStreamOpen accepts */
  MDB_FILE_ID = 122,              /* written to OpenInfoRecord.fileId */
  MDB_RTN_TABLE_MIN_ENTRIES = 36, /* VwGetRtns writes entries 0..35 */
  MDB_FIELD_INFO_SIZE = 68,
  MDB_LOCAL_DATA_SIZE = 56,
  MDB_OPTION_LOCAL_BUFFER_KB = 112 /* UTGetGlobalOption: local buffer size in KB */
};

/* Options the filter asks of UTGetGlobalOption when a file is opened, each
 * answered as a 32-bit word, non-zero for on; unanswered means off.
 *   KEEP_CONTROLS  bytes of value 32 or less in text and memo values pass
 *                  unchanged instead of becoming blanks (line breaks, tabs)
 *   BINARY_VALUES  OLE Object values are sent as memo values are (SoVarField
 *                  chunks of the stored bytes, unchanged); off: empty fields */
enum { MDB_OPTION_KEEP_CONTROLS = 0x4D460001, MDB_OPTION_BINARY_VALUES = 0x4D460002 };

/* Results of VwStreamOpen. */
enum {
  MDB_OPEN_OK = 0,
  MDB_OPEN_NOT_THIS_TYPE = 9, /* not of this type, or damaged */
  MDB_OPEN_NO_TABLES = 10     /* a database without a user table */
};

/* The one error code passed to SoBail. */
enum { MDB_BAIL_DAMAGED = 9 };

/* Kinds passed to SoBreak. */
enum { MDB_BREAK_EOF = 2, MDB_BREAK_SECTION = 3, MDB_BREAK_RECORD = 5 };

/* Host data types in FieldInfoRecord.dataType. */
enum {
  MDB_DATA_INTEGER = 0, /* Yes/No, Byte, Integer, Long Integer, Currency: 4 bytes */
  MDB_DATA_SINGLE = 2,  /* 4 bytes */
  MDB_DATA_DOUBLE = 4,  /* Double and Date/Time: 8 bytes */
  MDB_DATA_EMPTY = 9,   /* Binary, OLE Object: values arrive as empty fields */
  MDB_DATA_TEXT = 11,   /* characters through SoTextBegin/SoChar/SoSpecial */
  MDB_DATA_MEMO = 12    /* chunks through SoVarField/SoVarFieldMore */
};

/* The four character-set words that turn on double-byte text handling. */
#define MDB_CHARSET_SHIFT_JIS 0x13A40000u
#define MDB_CHARSET_GB2312 0x13A80000u
#define MDB_CHARSET_KSC5601 0x13B50000u
#define MDB_CHARSET_BIG5 0x13B60000u

/* Days of 30 December 1899, the base day announced by SoDateBase. */
#define MDB_DATE_BASE_JULIAN 2415019

/* ---- The host stream ---------------------------------------------------- */

typedef struct HostStreamIo HostStreamIo;

/* Operations of the host's I/O object; each gets the object itself first and
 * answers 0 on success. Seek origin: 0 from the start, 2 from the end. */
typedef int32_t (*HostReadFn)(HostStreamIo *io, void *dest, uint32_t count, uint32_t *countRead);
typedef int32_t (*HostSeekFn)(HostStreamIo *io, int32_t origin, int32_t offset);
typedef int32_t (*HostTellFn)(HostStreamIo *io, uint32_t *position);

/* Offset | Size | Field
 *      0 |    8 | (host's own)
 *      8 |    8 | Read
 *     16 |    8 | (host's own)
 *     24 |    8 | Seek
 *     32 |    8 | Tell                                                     */
struct HostStreamIo {
  void *hostReserved0;
  HostReadFn Read;
  void *hostReserved16;
  HostSeekFn Seek;
  HostTellFn Tell;
};

/* The host's buffered stream handle. The position of the handle is
 * bufferStart + bufferFill - bufferLeft.
 *
 * Offset | Size | Field
 *      0 |    4 | bufferLeft    bytes of the buffer not yet consumed
 *      4 |    4 | bufferFill    bytes held in the buffer
 *      8 |    8 | bufferStart   file position of the buffer's first byte
 *     16 |    8 | bufferCursor  next byte to be consumed
 *     24 |    8 | io
 *     32 |    8 | (host's own)
 *     40 |    8 | bufferBase    the buffer's first byte                   */
typedef struct HostStream {
  int32_t bufferLeft;
  int32_t bufferFill;
  int64_t bufferStart;
  uint8_t *bufferCursor;
  HostStreamIo *io;
  void *hostReserved32;
  uint8_t *bufferBase;
} HostStream;

/* ---- Records the host lays out or reads --------------------------------- */

/* The host's record about the file being opened.
 * Offset | Size | Field
 *      0 |    4 | fileId    receives 122
 *      4 |    4 | charSet   the character-set word the filter keeps
 *      8 |   16 | (host's own)
 *     24 |   40 | typeName  receives "Microsoft Access" and a NUL (17 bytes) */
typedef struct OpenInfoRecord {
  uint32_t fileId;
  uint32_t charSet;
  uint8_t hostReserved8[16];
  char typeName[40];
} OpenInfoRecord;

/* One field's description, passed to SoFieldInfo; read during that call. */
typedef struct FieldInfoRecord {
  uint32_t structSize; /* 68 */
  uint32_t width;      /* display width in characters */
  char name[40];       /* NUL-terminated when shorter than 40 bytes */
  uint32_t dataType;   /* MDB_DATA_... */
  uint32_t displayKind;
  uint32_t displayFlags;
  uint32_t displayArg;
  uint32_t storage; /* 1 text and memo, 2 the others */
} FieldInfoRecord;

/* The local object made by VwLocalUp and taken back by VwLocalDown. */
typedef struct VwLocalData {
  uint64_t reserved0; /* 0 */
  uint64_t reserved8; /* 0 */
  uint64_t reserved16;
  uint64_t hostValue; /* the first argument of VwLocalUp */
  void *self;         /* the object's own address */
  void *buffer;       /* scratch buffer of bufferSize bytes */
  uint32_t bufferSize;
  uint32_t reserved52;
} VwLocalData;

/* ---- Entry points ------------------------------------------------------- */

/* The instance record is the filter's own; the host only holds it. */
typedef struct VwProcData VwProcData;

/* A host output routine as VwSetSoRtn stores it; the filter casts it to the
 * routine's own signature (below) when it calls it. */
typedef void (*SoRoutine)(void);

/* MDBFILTER_STATIC: the filter is linked in from a static library (the
 * in-process tests), not imported from the DLL. */
#if defined(_WIN32) && !defined(MDBFILTER_STATIC)
#define MDBFILTER_API __declspec(dllimport)
#else
#define MDBFILTER_API
#endif
#ifdef MDBFILTER_BUILDING
#undef MDBFILTER_API
#if defined(_WIN32)
#define MDBFILTER_API /* exports come from the .def file */
#else
#define MDBFILTER_API __attribute__((visibility("default")))
#endif
#endif

MDBFILTER_API void VwGetRtns(void **table, uint16_t count);
MDBFILTER_API int32_t VwGetInfo(void *answer, uint16_t code);
MDBFILTER_API VwProcData *VwAllocProc(void);
MDBFILTER_API void VwFreeProc(VwProcData *proc);
MDBFILTER_API void VwLocalUp(uint64_t hostValue, VwLocalData **local, VwProcData *proc);
MDBFILTER_API void VwLocalDown(VwLocalData *local, uint64_t *hostValue);
MDBFILTER_API void VwSetSoRtn(int16_t number, SoRoutine routine, VwProcData *proc);
MDBFILTER_API void VwSetUser(uint64_t user1, uint64_t user2, VwProcData *proc);
MDBFILTER_API void VwGetData(void *area, VwProcData *proc);
MDBFILTER_API void VwSetData(const void *area, VwProcData *proc);
MDBFILTER_API void VwGetSectionData(void *area, VwProcData *proc);
MDBFILTER_API void VwSetSectionData(const void *area, VwProcData *proc);
MDBFILTER_API int32_t VwStreamOpen(HostStream *stream, uint16_t type, void *unused,
                                   OpenInfoRecord *info, VwProcData *proc);
MDBFILTER_API int32_t VwStreamSection(HostStream *stream, VwProcData *proc);
MDBFILTER_API int32_t VwStreamRead(HostStream *stream, VwProcData *proc);
MDBFILTER_API int32_t VwStreamReadRecord(HostStream *stream, uint32_t breakWord, VwProcData *proc);
MDBFILTER_API int32_t VwStreamSeek(HostStream *stream, VwProcData *proc);
MDBFILTER_API int32_t VwStreamTell(HostStream *stream, VwProcData *proc);
/* VwDoSpecial takes any arguments and answers 0. */
MDBFILTER_API int32_t VwDoSpecial(void);
/* One do-nothing function under two names: it takes any arguments. */
MDBFILTER_API void SODummy(void);
MDBFILTER_API void VwStreamClose(void);

/* Entry point types, as a host calls them through the VwGetRtns table. */
typedef void (*VwGetRtnsFn)(void **, uint16_t);
typedef int32_t (*VwGetInfoFn)(void *, uint16_t);
typedef VwProcData *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(VwProcData *);
typedef void (*VwLocalUpFn)(uint64_t, VwLocalData **, VwProcData *);
typedef void (*VwLocalDownFn)(VwLocalData *, uint64_t *);
typedef void (*VwSetSoRtnFn)(int16_t, SoRoutine, VwProcData *);
typedef void (*VwSetUserFn)(uint64_t, uint64_t, VwProcData *);
typedef void (*VwGetDataFn)(void *, VwProcData *);
typedef void (*VwSetDataFn)(const void *, VwProcData *);
typedef int32_t (*VwStreamOpenFn)(HostStream *, uint16_t, void *, OpenInfoRecord *, VwProcData *);
typedef int32_t (*VwStreamFn)(HostStream *, VwProcData *);
typedef int32_t (*VwStreamReadRecordFn)(HostStream *, uint32_t, VwProcData *);
typedef void (*VwStreamCloseFn)(HostStream *, VwProcData *);
typedef int32_t (*VwDoSpecialFn)(void);

/* Indices of the table that VwGetRtns fills. */
enum {
  VW_RTN_STREAM_OPEN = 0,
  VW_RTN_STREAM_SECTION = 1,
  VW_RTN_STREAM_READ = 2,
  VW_RTN_STREAM_TELL = 3,
  VW_RTN_STREAM_SEEK = 4,
  VW_RTN_GET_INFO = 5,
  VW_RTN_GET_DATA = 6,
  VW_RTN_SET_DATA = 7,
  VW_RTN_LOCAL_UP = 8,
  VW_RTN_LOCAL_DOWN = 9,
  VW_RTN_ALLOC_PROC = 10,
  VW_RTN_FREE_PROC = 11,
  VW_RTN_SET_USER = 12,
  VW_RTN_SET_SO_RTN = 13,
  VW_RTN_STREAM_CLOSE = 14,
  VW_RTN_GET_SECTION_DATA = 15,
  VW_RTN_SET_SECTION_DATA = 16,
  VW_RTN_STREAM_READ_RECORD = 17,
  VW_RTN_DO_SPECIAL = 18
};

/* ---- Output routines ---------------------------------------------------- */

/* Numbers of the routines the filter calls, for VwSetSoRtn. */
enum {
  SO_CHAR = 1,
  SO_SPECIAL = 2,
  SO_BREAK = 5,
  SO_FIELD = 9,
  SO_VAR_FIELD = 10,
  SO_VAR_FIELD_MORE = 11,
  SO_FIELD_INFO_BEGIN = 13,
  SO_FIELD_INFO = 15,
  SO_FIELD_INFO_END = 17,
  SO_SECTION_TYPE = 18,
  SO_SECTION_NAME = 19,
  SO_BAIL = 20,
  SO_CHAR_SET = 90,
  SO_DATE_BASE = 99,
  SO_TEXT_BEGIN = 103
};

/* Their signatures. Every routine gets the two user words of VwSetUser last.
 * Codes and numbers are 32-bit; characters, chunk lengths and the chunk flag
 * are 16-bit values widened to 32 bits. SoBreak's answer: its low 16 bits
 * become the stop word, non-zero asks the filter to return to the host.
 * SoBail must not return into the filter. */
typedef void (*SoCharFn)(uint32_t character, uint64_t user1, uint64_t user2);
typedef void (*SoSpecialFn)(int32_t code, uint64_t user1, uint64_t user2);
typedef int32_t (*SoBreakFn)(int32_t kind, uint32_t breakWord, uint64_t user1, uint64_t user2);
typedef void (*SoFieldFn)(const void *value, uint64_t user1, uint64_t user2);
typedef void (*SoVarFieldFn)(const void *chunk, uint32_t count, uint32_t more, uint64_t user1,
                             uint64_t user2);
typedef void (*SoFieldInfoBeginFn)(uint64_t user1, uint64_t user2);
typedef void (*SoFieldInfoFn)(const FieldInfoRecord *info, uint64_t user1, uint64_t user2);
typedef void (*SoFieldInfoEndFn)(uint64_t user1, uint64_t user2);
typedef void (*SoSectionTypeFn)(int32_t kind, int32_t a, int32_t b, uint64_t user1, uint64_t user2);
typedef void (*SoSectionNameFn)(const char *name, uint64_t user1, uint64_t user2);
typedef void (*SoBailFn)(int32_t code, uint64_t user1, uint64_t user2);
typedef void (*SoCharSetFn)(uint32_t charSet, uint64_t user1, uint64_t user2);
typedef void (*SoDateBaseFn)(int32_t a, int32_t julianDay, int32_t c, int32_t d, uint64_t user1,
                             uint64_t user2);
typedef void (*SoTextBeginFn)(uint64_t user1, uint64_t user2);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layouts pinned ----------------------------------------------------- */

#ifdef __cplusplus
#define MDB_STATIC_ASSERT static_assert
#else
#define MDB_STATIC_ASSERT _Static_assert
#endif
MDB_STATIC_ASSERT(sizeof(void *) == 8, "the interface is 64-bit");
MDB_STATIC_ASSERT(offsetof(HostStreamIo, Read) == 8, "HostStreamIo.Read");
MDB_STATIC_ASSERT(offsetof(HostStreamIo, Seek) == 24, "HostStreamIo.Seek");
MDB_STATIC_ASSERT(offsetof(HostStreamIo, Tell) == 32, "HostStreamIo.Tell");
MDB_STATIC_ASSERT(offsetof(HostStream, bufferLeft) == 0, "HostStream.bufferLeft");
MDB_STATIC_ASSERT(offsetof(HostStream, bufferFill) == 4, "HostStream.bufferFill");
MDB_STATIC_ASSERT(offsetof(HostStream, bufferStart) == 8, "HostStream.bufferStart");
MDB_STATIC_ASSERT(offsetof(HostStream, bufferCursor) == 16, "HostStream.bufferCursor");
MDB_STATIC_ASSERT(offsetof(HostStream, io) == 24, "HostStream.io");
MDB_STATIC_ASSERT(offsetof(HostStream, bufferBase) == 40, "HostStream.bufferBase");
MDB_STATIC_ASSERT(offsetof(OpenInfoRecord, fileId) == 0, "OpenInfoRecord.fileId");
MDB_STATIC_ASSERT(offsetof(OpenInfoRecord, charSet) == 4, "OpenInfoRecord.charSet");
MDB_STATIC_ASSERT(offsetof(OpenInfoRecord, typeName) == 24, "OpenInfoRecord.typeName");
MDB_STATIC_ASSERT(sizeof(FieldInfoRecord) == MDB_FIELD_INFO_SIZE, "FieldInfoRecord size");
MDB_STATIC_ASSERT(offsetof(FieldInfoRecord, width) == 4, "FieldInfoRecord.width");
MDB_STATIC_ASSERT(offsetof(FieldInfoRecord, name) == 8, "FieldInfoRecord.name");
MDB_STATIC_ASSERT(offsetof(FieldInfoRecord, dataType) == 48, "FieldInfoRecord.dataType");
MDB_STATIC_ASSERT(offsetof(FieldInfoRecord, displayKind) == 52, "FieldInfoRecord.displayKind");
MDB_STATIC_ASSERT(offsetof(FieldInfoRecord, displayFlags) == 56, "FieldInfoRecord.displayFlags");
MDB_STATIC_ASSERT(offsetof(FieldInfoRecord, displayArg) == 60, "FieldInfoRecord.displayArg");
MDB_STATIC_ASSERT(offsetof(FieldInfoRecord, storage) == 64, "FieldInfoRecord.storage");
MDB_STATIC_ASSERT(sizeof(VwLocalData) == MDB_LOCAL_DATA_SIZE, "VwLocalData size");
MDB_STATIC_ASSERT(offsetof(VwLocalData, hostValue) == 24, "VwLocalData.hostValue");
MDB_STATIC_ASSERT(offsetof(VwLocalData, self) == 32, "VwLocalData.self");
MDB_STATIC_ASSERT(offsetof(VwLocalData, buffer) == 40, "VwLocalData.buffer");
MDB_STATIC_ASSERT(offsetof(VwLocalData, bufferSize) == 48, "VwLocalData.bufferSize");
#undef MDB_STATIC_ASSERT

#endif /* MDBFILTER_MDBFILTER_H */
