// The open: checks that the host means this filter, tells the host the file
// type, measures the file, runs the page-23 variant test and finds the two
// system catalogs. The entry point then has the catalog settle the variant,
// give the column table its defaults and stand the record on the first user
// table (catalog/catalog_walk.h, StandOnFirstTable).
//
// Fixed pages:
// Page | Bytes  | Meaning
//    3 | 12..13 | first page of the object catalog
//    4 | 12..13 | first page of the column catalog
//   23 | all    | rows of the variant test (and the pages chained from it)
//
// Nothing here calls an output routine: a file that cannot be opened is
// answered with 9 (not this type, or damaged) or 10 (no user table).
#include <cstring>

#include "pages/open.h"

#include "base/proc_data.h"
#include "mdbfilter/hostutil.h"
#include "mdbfilter/mdbfilter.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"
#include "pages/variant_detect.h"

namespace {

constexpr uint16_t kObjectCatalogPointerPage = 3;
constexpr uint16_t kColumnCatalogPointerPage = 4;
constexpr uint16_t kNoTableYet = 0xFFFF;

constexpr char kTypeName[] = "Microsoft Access";  // copied with its NUL

// Measures the file through the handle's own positioning and answers the
// handle's position afterwards: the file's length after a successful seek to
// the end and tell, the position the host left otherwise. When the end lies
// inside the handle's buffer the handle is moved there without a second seek;
// otherwise its buffer is emptied and it is moved with a seek.
uint32_t MeasureFile(HostStream *stream) {
  HostStreamIo *io = stream->io;
  uint32_t pos = 0;
  if (io->Seek(io, kSeekFromEnd, 0) == 0 && io->Tell(io, &pos) == 0) {
    int64_t target = static_cast<int64_t>(pos);
    int64_t bufferEnd = stream->bufferStart + stream->bufferFill;
    if (stream->bufferStart <= target && target < bufferEnd) {
      stream->bufferLeft = static_cast<int32_t>(bufferEnd - target);
      stream->bufferCursor = stream->bufferBase + (stream->bufferFill - stream->bufferLeft);
    } else {
      stream->bufferLeft = 0;
      stream->bufferFill = 0;
      io->Seek(io, kSeekFromStart, static_cast<int32_t>(pos));
      stream->bufferStart = static_cast<int32_t>(pos);
    }
  }
  return static_cast<uint32_t>(stream->bufferStart + stream->bufferFill - stream->bufferLeft);
}

// An option of the host's utility library: on when it answers a non-zero
// 32-bit word, off when it does not answer.
bool HostOptionOn(uint32_t option) {
  uint32_t word = 0;
  uint32_t size = sizeof word;
  return UTGetGlobalOption(option, &word, &size) == 0 && word != 0;
}

uint32_t AskOptions() {
  uint32_t options = 0;
  if (HostOptionOn(MDB_OPTION_KEEP_CONTROLS)) options |= kOptionKeepControls;
  if (HostOptionOn(MDB_OPTION_BINARY_VALUES)) options |= kOptionBinaryValues;
  if (HostOptionOn(MDB_OPTION_WHOLE_VALUES)) options |= kOptionWholeValues;
  if (HostOptionOn(MDB_OPTION_SYSTEM_TABLES)) options |= kOptionSystemTables;
  return options;
}

}  // namespace

int32_t OpenFile(HostStream *stream, uint16_t type, OpenInfoRecord *info, VwProcData *proc) {
  proc->charSet = info->charSet;
  proc->options = AskOptions();
  proc->columnPlanReady = false;
  proc->longValuePageHeld = false;
  // Whatever the catalog searches saw belongs to the file read before, if any.
  proc->columnIndex.pages = 0;
  std::memset(proc->catalogIndex, 0, sizeof proc->catalogIndex);
  PageSetClear(&proc->catalogPagesMet);
  PageSetClear(&proc->dataPagesRead);
  proc->catalogPagesKnown = true;
  proc->dataPagesKnown = true;
  if (type != kFilterType) return MDB_OPEN_NOT_THIS_TYPE;

  info->fileId = MDB_FILE_ID;
  std::memcpy(info->typeName, kTypeName, sizeof kTypeName);

  VwSaveData &save = proc->save;
  proc->stream = stream;
  save.recordNumber = 0;
  save.dataMarkPage = 0;
  save.catalogPagesWalked = 0;
  save.endOfTable = MDB_END_OF_TABLE_NO;
  save.fileSize = MeasureFile(stream);

  // Damage met on page 23's chain refuses nothing: the page belongs to a
  // table, which meets it again when it is read. The catalog then asks the
  // first table's property value, as when page 23 holds no marker row.
  save.dbFormat = DetectDbFormat(proc);
  if (save.dbFormat == kDetectDamaged) save.dbFormat = kDbFormatOlder;

  // A page that cannot be read leaves the buffer as it is; the values are
  // then taken from what it holds.
  ReadPage(kColumnCatalogPointerPage, proc);
  save.columnRow = 0;
  save.columnPage = PageU16(proc, kNextPageOffset);
  proc->columnCatalogPage = save.columnPage;
  proc->section.firstDataPage = kNoTableYet;

  ReadPage(kObjectCatalogPointerPage, proc);
  save.catalogPage = PageU16(proc, kNextPageOffset);
  save.catalogMarkPage = save.catalogPage;
  proc->objectCatalogPage = save.catalogPage;
  ReadPage(save.catalogPage, proc);
  save.catalogRow = 0;
  save.catalogRowCount = PageU16(proc, kRowCountOffset);
  if (save.catalogRowCount == 0) return MDB_OPEN_NOT_THIS_TYPE;
  return MDB_OPEN_OK;
}
