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

/* Information codes of VwGetInfo and the width of each answer, written at
 * the start of the host's answer area. Codes 2..6, 10, 12 and 13 answer fixed
 * words the host convention asks for (named by code; their values are in
 * the comments); any other code is answered 0 with nothing written.
 *   code | width    | answer
 *      1 | 16-bit   | MDB_SAVE_BLOCK_SIZE
 *      2 | 16-bit   | 16928
 *      3 | 16-bit   | 416
 *      4 | 16-bit   | 400
 *      5 | 16-bit   | 440
 *      6 | 16-bit   | 1
 *      7 | 16-bit   | MDB_FILTER_TYPE
 *      8 | 12 bytes | build date, "Mmm dd yyyy" and a NUL
 *      9 | 9 bytes  | build time, "hh:mm:ss" and a NUL
 *     10 | 16-bit   | 0
 *     11 | 16-bit   | MDB_SECTION_BLOCK_SIZE
 *     12 | 32-bit   | 0x12345678
 *     13 | 32-bit   | 0 */
enum {
  MDB_INFO_SAVE_BLOCK_SIZE = 1,
  MDB_INFO_FIXED_WORD_2 = 2,
  MDB_INFO_FIXED_WORD_3 = 3,
  MDB_INFO_FIXED_WORD_4 = 4,
  MDB_INFO_FIXED_WORD_5 = 5,
  MDB_INFO_FIXED_WORD_6 = 6,
  MDB_INFO_FILTER_TYPE = 7,
  MDB_INFO_BUILD_DATE = 8,
  MDB_INFO_BUILD_TIME = 9,
  MDB_INFO_FIXED_WORD_10 = 10,
  MDB_INFO_SECTION_BLOCK_SIZE = 11,
  MDB_INFO_FIXED_WORD_12 = 12,
  MDB_INFO_FIXED_WORD_13 = 13
};
enum { MDB_INFO_BUILD_DATE_BYTES = 12, MDB_INFO_BUILD_TIME_BYTES = 9 };

/* Options the filter asks of UTGetGlobalOption when a file is opened, each
 * answered as a 32-bit word, non-zero for on; unanswered means off.
 *   KEEP_CONTROLS  bytes of value 32 or less in text and memo values pass
 *                  unchanged instead of becoming blanks (line breaks, tabs)
 *   BINARY_VALUES  OLE Object values are sent as memo values are (SoVarField
 *                  chunks of the stored bytes, unchanged), and so are Binary
 *                  values (the row's bytes of the value, no header); off:
 *                  empty fields
 *   WHOLE_VALUES   a Currency column is described as MDB_DATA_CURRENCY64 and
 *                  its values are its 8 stored bytes; a Date/Time value of 8
 *                  bytes is sent as stored, whatever it holds (off: a date
 *                  below 0.000001 days arrives as 8 zero bytes)
 *   SYSTEM_TABLES  the system tables (names beginning "MSys", definition
 *                  page 3 or more) are sections like the user tables, in
 *                  catalog order; a file that holds only system tables then
 *                  opens. Their columns are described in the order of their
 *                  column rows where those rows hold no column number, and a
 *                  number column they keep among the variable-length values
 *                  is read there. Off: they are passed over. */
enum {
  MDB_OPTION_KEEP_CONTROLS = 0x4D460001,
  MDB_OPTION_BINARY_VALUES = 0x4D460002,
  MDB_OPTION_WHOLE_VALUES = 0x4D460003,
  MDB_OPTION_SYSTEM_TABLES = 0x4D460004
};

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
  MDB_DATA_INTEGER = 0,    /* Yes/No, Byte, Integer, Long Integer, Currency: 4 bytes
                              (a Currency value's first four stored bytes) */
  MDB_DATA_SINGLE = 2,     /* 4 bytes */
  MDB_DATA_DOUBLE = 4,     /* Double and Date/Time: 8 bytes */
  MDB_DATA_CURRENCY64 = 5, /* Currency under MDB_OPTION_WHOLE_VALUES: 8 bytes, a
                              signed 64-bit little-endian count of ten-thousandths */
  MDB_DATA_EMPTY = 9,      /* Binary, OLE Object: values arrive as empty fields,
                              or as chunks under MDB_OPTION_BINARY_VALUES */
  MDB_DATA_TEXT = 11,      /* characters through SoTextBegin/SoChar/SoSpecial */
  MDB_DATA_MEMO = 12       /* chunks through SoVarField/SoVarFieldMore */
};

/* Access column types, as the column table keeps them (ColumnDesc.type). */
enum {
  MDB_ACCESS_YES_NO = 1,
  MDB_ACCESS_BYTE = 2,
  MDB_ACCESS_INTEGER = 3,
  MDB_ACCESS_LONG = 4,
  MDB_ACCESS_CURRENCY = 5,
  MDB_ACCESS_SINGLE = 6,
  MDB_ACCESS_DOUBLE = 7,
  MDB_ACCESS_DATE_TIME = 8,
  MDB_ACCESS_BINARY = 9,
  MDB_ACCESS_TEXT = 10,
  MDB_ACCESS_OLE = 11,
  MDB_ACCESS_MEMO = 12
};

/* The two file variants (VwSaveData.dbFormat). */
enum { MDB_VARIANT_OLDER = 1, MDB_VARIANT_NEWER = 2 };

/* The four character-set words that turn on double-byte text handling. */
#define MDB_CHARSET_SHIFT_JIS 0x13A40000u
#define MDB_CHARSET_GB2312 0x13A80000u
#define MDB_CHARSET_KSC5601 0x13B50000u
#define MDB_CHARSET_BIG5 0x13B60000u

/* Days of 30 December 1899, the base day announced by SoDateBase. */
#define MDB_DATE_BASE_JULIAN 2415019

/* ---- The host stream ---------------------------------------------------- */

typedef struct HostStreamIo HostStreamIo;

/* Origins of HostStreamIo.Seek. The filter passes only the first and the
 * last; a host's stream may offer all three. */
enum { MDB_SEEK_FROM_START = 0, MDB_SEEK_FROM_CURRENT = 1, MDB_SEEK_FROM_END = 2 };

/* Operations of the host's I/O object; each gets the object itself first and
 * answers 0 on success; Seek takes an MDB_SEEK_... origin. */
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

/* ---- The two blocks a host saves and restores ---------------------------- */

/* VwGetData/VwSetData copy the save block (the reading position) and
 * VwGetSectionData/VwSetSectionData the section block (the current table),
 * byte for byte, so that a host can go back to a position it saved. A host
 * may read them; the filter reads a block given back to it with the same
 * bounds as the file itself. */

enum { MDB_COLUMN_ENTRIES = 256, MDB_COLUMN_NAME_SIZE = 40, MDB_TABLE_NAME_SIZE = 32 };

/* One entry of the column table (56 bytes).
 * Offset | Size | Field
 *      0 |    1 | type        MDB_ACCESS_...; 0 for an entry not in use
 *      1 |    1 | size        declared size in bytes
 *      2 |    1 | offset      fixed value: position in the row; variable
 *                             value: 256 minus its number in the var table
 *      3 |    1 | nullBit     bit number in the row's null mask
 *      4 |    2 | format      host display-format code; 0xFFFF none
 *      8 |    4 | formatFlags
 *     12 |    2 | decimals
 *     14 |    2 | width       display width in characters
 *     16 |   40 | name        NUL-terminated when shorter than 40; in the
 *                             newer variant an empty name is a hole       */
typedef struct ColumnDesc {
  uint8_t type;
  uint8_t size;
  uint8_t offset;
  uint8_t nullBit;
  uint16_t format;
  uint32_t formatFlags;
  uint16_t decimals;
  uint16_t width;
  char name[MDB_COLUMN_NAME_SIZE];
} ColumnDesc;

/* The save block (40 bytes).
 * Offset | Size | Field
 *      0 |    2 | recordNumber        records delivered since the section began
 *      2 |    2 | dataMarkPage        a data page the row reader's walk has
 *                                     visited; ends a chain that leads back
 *      4 |    2 | catalogPage         object catalog page being scanned
 *      6 |    2 | catalogRowCount     its row count
 *      8 |    2 | catalogRow          next offset-table entry to look at
 *     10 |    2 | columnPage          column catalog page of the field pass
 *     12 |    2 | columnRow           entry index on columnPage
 *     14 |    2 | dataPage            current data page
 *     16 |    2 | dataRowCount        its row count
 *     18 |    2 | dataRow             entry index on dataPage
 *     20 |    2 | dbFormat            MDB_VARIANT_...
 *     22 |    2 | propertyRow         newer variant: the table's property row
 *     24 |    2 | propertyPage        ... and its page
 *     28 |    4 | endOfTable          MDB_END_OF_TABLE_...: 0 rows left, 1 the
 *                                     table's last data page is done, 2 (set
 *                                     by a host only) pass over the rest
 *     32 |    4 | fileSize            measured at open
 *     36 |    2 | catalogPagesWalked  moves to a next object catalog page
 *                                     since open
 *     38 |    2 | catalogMarkPage     a catalog page already walked; with the
 *                                     count, ends a chain that leads back   */
/* Values of VwSaveData.endOfTable.
 *   NO          the current table has rows left
 *   DONE        its last data page is done; once no table follows, every
 *               VwStreamRead sends the end-of-file break
 *   PASS_OVER   written only by a host: the rest of this table is not wanted.
 *               The next VwStreamRead or VwStreamReadRecord reads none of its
 *               rows: it moves on to the next table and sends the section
 *               break (endOfTable is 0 again), or, after the last table, sets
 *               DONE and VwStreamRead sends the end-of-file break. It works
 *               at any point of a table: after VwStreamSection, after any
 *               record break, before the first section.
 * This is the one change a host may make to a save block: endOfTable, only
 * from NO to PASS_OVER, only between calls. Copy the block out with
 * VwGetData, set endOfTable, hand it back with VwSetData, then call
 * VwStreamRead. */
enum { MDB_END_OF_TABLE_NO = 0, MDB_END_OF_TABLE_DONE = 1, MDB_END_OF_TABLE_PASS_OVER = 2 };

typedef struct VwSaveData {
  uint16_t recordNumber;
  uint16_t dataMarkPage;
  uint16_t catalogPage;
  uint16_t catalogRowCount;
  uint16_t catalogRow;
  uint16_t columnPage;
  uint16_t columnRow;
  uint16_t dataPage;
  uint16_t dataRowCount;
  uint16_t dataRow;
  uint16_t dbFormat;
  uint16_t propertyRow;
  uint16_t propertyPage;
  uint32_t endOfTable;
  uint32_t fileSize;
  uint16_t catalogPagesWalked;
  uint16_t catalogMarkPage;
} VwSaveData;

/* The section block (14384 bytes).
 * Offset | Size  | Field
 *      0 |     2 | firstDataPage  0xFFFF after open until a table is found
 *      2 |     2 | tableId        definition page; key of the column rows
 *      4 |     2 | columnCount    (signed) fields the table has
 *      8 |     4 | catalogRowPos  catalog page * 2048 + row start
 *     12 |     4 | dataPageMoves  the row reader's page-move bound: bits
 *                                 0..15 the data-page moves counted, bits
 *                                 16..31 the page the last one went to
 *     16 |    32 | tableName      NUL-terminated, at most 16 characters
 *     48 | 14336 | columns        256 ColumnDesc                          */
typedef struct VwSectionData {
  uint16_t firstDataPage;
  uint16_t tableId;
  int16_t columnCount;
  uint32_t catalogRowPos;
  uint32_t dataPageMoves;
  char tableName[MDB_TABLE_NAME_SIZE];
  ColumnDesc columns[MDB_COLUMN_ENTRIES];
} VwSectionData;

/* The first entry from `entry` on that holds a field, MDB_COLUMN_ENTRIES when
 * none is left: in the newer variant the entries with an empty name are holes
 * and passed over; in the older every entry holds one. The n-th field
 * description of a section and the n-th value of each record belong to the
 * entry this gives after n - 1 steps from entry 0. */
static inline int MdbColumnEntryFrom(const ColumnDesc *columns, int entry, uint16_t dbFormat) {
  if (dbFormat == MDB_VARIANT_NEWER) {
    while (entry < MDB_COLUMN_ENTRIES && columns[entry].name[0] == '\0') ++entry;
  }
  return entry;
}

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
MDB_STATIC_ASSERT(sizeof(ColumnDesc) == 56, "ColumnDesc size");
MDB_STATIC_ASSERT(offsetof(ColumnDesc, offset) == 2, "ColumnDesc.offset");
MDB_STATIC_ASSERT(offsetof(ColumnDesc, nullBit) == 3, "ColumnDesc.nullBit");
MDB_STATIC_ASSERT(offsetof(ColumnDesc, format) == 4, "ColumnDesc.format");
MDB_STATIC_ASSERT(offsetof(ColumnDesc, formatFlags) == 8, "ColumnDesc.formatFlags");
MDB_STATIC_ASSERT(offsetof(ColumnDesc, decimals) == 12, "ColumnDesc.decimals");
MDB_STATIC_ASSERT(offsetof(ColumnDesc, width) == 14, "ColumnDesc.width");
MDB_STATIC_ASSERT(offsetof(ColumnDesc, name) == 16, "ColumnDesc.name");
MDB_STATIC_ASSERT(sizeof(VwSaveData) == MDB_SAVE_BLOCK_SIZE, "VwSaveData size");
MDB_STATIC_ASSERT(offsetof(VwSaveData, dataMarkPage) == 2, "VwSaveData.dataMarkPage");
MDB_STATIC_ASSERT(offsetof(VwSaveData, catalogPage) == 4, "VwSaveData.catalogPage");
MDB_STATIC_ASSERT(offsetof(VwSaveData, catalogRowCount) == 6, "VwSaveData.catalogRowCount");
MDB_STATIC_ASSERT(offsetof(VwSaveData, catalogRow) == 8, "VwSaveData.catalogRow");
MDB_STATIC_ASSERT(offsetof(VwSaveData, columnPage) == 10, "VwSaveData.columnPage");
MDB_STATIC_ASSERT(offsetof(VwSaveData, columnRow) == 12, "VwSaveData.columnRow");
MDB_STATIC_ASSERT(offsetof(VwSaveData, dataPage) == 14, "VwSaveData.dataPage");
MDB_STATIC_ASSERT(offsetof(VwSaveData, dataRowCount) == 16, "VwSaveData.dataRowCount");
MDB_STATIC_ASSERT(offsetof(VwSaveData, dataRow) == 18, "VwSaveData.dataRow");
MDB_STATIC_ASSERT(offsetof(VwSaveData, dbFormat) == 20, "VwSaveData.dbFormat");
MDB_STATIC_ASSERT(offsetof(VwSaveData, propertyRow) == 22, "VwSaveData.propertyRow");
MDB_STATIC_ASSERT(offsetof(VwSaveData, propertyPage) == 24, "VwSaveData.propertyPage");
MDB_STATIC_ASSERT(offsetof(VwSaveData, endOfTable) == 28, "VwSaveData.endOfTable");
MDB_STATIC_ASSERT(offsetof(VwSaveData, fileSize) == 32, "VwSaveData.fileSize");
MDB_STATIC_ASSERT(offsetof(VwSaveData, catalogPagesWalked) == 36, "VwSaveData.catalogPagesWalked");
MDB_STATIC_ASSERT(offsetof(VwSaveData, catalogMarkPage) == 38, "VwSaveData.catalogMarkPage");
MDB_STATIC_ASSERT(sizeof(VwSectionData) == MDB_SECTION_BLOCK_SIZE, "VwSectionData size");
MDB_STATIC_ASSERT(offsetof(VwSectionData, tableId) == 2, "VwSectionData.tableId");
MDB_STATIC_ASSERT(offsetof(VwSectionData, columnCount) == 4, "VwSectionData.columnCount");
MDB_STATIC_ASSERT(offsetof(VwSectionData, catalogRowPos) == 8, "VwSectionData.catalogRowPos");
MDB_STATIC_ASSERT(offsetof(VwSectionData, dataPageMoves) == 12, "VwSectionData.dataPageMoves");
MDB_STATIC_ASSERT(offsetof(VwSectionData, tableName) == 16, "VwSectionData.tableName");
MDB_STATIC_ASSERT(offsetof(VwSectionData, columns) == 48, "VwSectionData.columns");
#undef MDB_STATIC_ASSERT

#endif /* MDBFILTER_MDBFILTER_H */
