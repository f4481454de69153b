#include "reading/later/child/library_reader.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reading/later/child/bound_table.h"
#include "reading/later/child/libmdb.h"
#include "reading/later/child/record_values.h"
#include "reading/later/child/table_facts.h"

namespace mdbhost {
namespace later {

namespace {

constexpr int kFailureStatus = 2;
constexpr const char *kFallbackCodePage = "windows-1252";
// The Windows code pages that iconv knows by the names mdbfilter gives them.
constexpr uint16_t kFirstWindowsCodePage = 1250;
constexpr uint16_t kLastWindowsCodePage = 1258;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// Records between two looks at the clock and at the parent's requests.
constexpr uint64_t kCountBatch = 256;
constexpr char kSystemPrefix[] = "MSys";

[[noreturn]] void Fail(Channel &channel, FailureKind kind, const std::string &text) {
  channel.Send(EncodeFailure({kind, text}));
  channel.Flush();
  _exit(kFailureStatus);
}

bool IconvKnows(const std::string &name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// Jet 3 text is in a code page: the one asked for, else the one the file's
// header names, else windows-1252. Later formats keep their text in Unicode.
std::string TextCodePage(MdbHandle *mdb, const std::string &asked) {
  if (mdb->f->jet_version != MDB_VER_JET3) return std::string();
  std::string name = asked;
  const uint16_t named = mdb->f->code_page;
  if (name.empty() && named != 0) {
    name = (named >= kFirstWindowsCodePage && named <= kLastWindowsCodePage ? "windows-" : "CP") +
           std::to_string(named);
  }
  if (name.empty() || !IconvKnows(name)) name = kFallbackCodePage;
  if (name != kFallbackCodePage) {
    setenv("MDB_JET3_CHARSET", name.c_str(), 1);
    mdb_iconv_close(mdb);
    mdb_iconv_init(mdb);
  }
  return name;
}

// The library opens a file by its name: the input's name under /dev/fd, or
// where there is none (no /proc), the input read into memory, which the
// process keeps to its end.
MdbHandle *OpenInput(int input) {
  const std::string path = "/dev/fd/" + std::to_string(input);
  if (access(path.c_str(), R_OK) == 0) return mdb_open(path.c_str(), MDB_NOFLAGS);
  static std::vector<char> whole;
  char chunk[64 * 1024];
  for (off_t at = 0;;) {
    const ssize_t n = pread(input, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    whole.insert(whole.end(), chunk, chunk + n);
    at += n;
  }
  return whole.empty() ? nullptr : mdb_open_buffer(whole.data(), whole.size(), MDB_NOFLAGS);
}

MdbHandle *OpenDatabase(Channel &channel, const OpenRequest &open, int input, Hello *hello) {
  // The library's text out is UTF-8, and its options are its defaults.
  setenv("MDBICONV", "UTF-8", 1);
  setenv("MDB_JET3_CHARSET", kFallbackCodePage, 1);
  unsetenv("MDBOPTS");
  MdbHandle *mdb = OpenInput(input);
  if (mdb == nullptr) Fail(channel, FailureKind::kCannotOpen, "the library does not open it");
  mdb_set_boolean_fmt_numbers(mdb);
  hello->format = mdb->f->jet_version;
  hello->pageSize = static_cast<uint32_t>(mdb->fmt->pg_size);
  hello->codePage = mdb->f->code_page;
  hello->textCodePage = TextCodePage(mdb, open.textCodePage);
  hello->library = mdb_get_version();
  return mdb;
}

// A system table as the older layout's reader takes one when asked: one
// the library calls a system table, named "MSys...".
bool IsSystemTable(MdbCatalogEntry *entry) {
  return mdb_is_system_table(entry) &&
         std::strncmp(entry->object_name, kSystemPrefix, sizeof kSystemPrefix - 1) == 0;
}

// The user tables, and the system tables when asked, in catalog order.
std::vector<MdbCatalogEntry *> Tables(Channel &channel, MdbHandle *mdb, bool system) {
  if (mdb_read_catalog(mdb, MDB_TABLE) == nullptr) {
    Fail(channel, FailureKind::kNoCatalog, "the library cannot read its catalog");
  }
  std::vector<MdbCatalogEntry *> tables;
  for (unsigned i = 0; i < mdb->num_catalog && i < mdb->catalog->len; ++i) {
    auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type != MDB_TABLE) continue;
    if (mdb_is_user_table(entry) || (system && IsSystemTable(entry))) tables.push_back(entry);
  }
  return tables;
}

TableStart Describe(const BoundTable &table, uint32_t index) {
  TableStart start;
  start.index = index;
  start.name = table.table()->name;
  start.storedRows = table.table()->num_rows;
  for (size_t i = 0; i < table.columns(); ++i) {
    const MdbColumn *col = table.column(i);
    Column c;
    c.name = col->name;
    c.type = static_cast<uint8_t>(col->col_type);
    c.size = static_cast<uint16_t>(col->col_size);
    c.precision = static_cast<uint8_t>(col->col_prec);
    c.scale = static_cast<uint8_t>(col->col_scale);
    c.flags = static_cast<uint8_t>((col->is_fixed ? kColumnFixed : 0) |
                                   (col->is_long_auto ? kColumnAutoNumber : 0));
    const char *format = mdb_col_get_prop(col, "Format");
    if (format != nullptr) c.format = std::string(format).substr(0, kMaxText);
    start.columns.push_back(std::move(c));
  }
  return start;
}

// The parent's answer to a table: Rows for it. A Stop left from a table
// before is passed over; anything else is a malformed request.
RowsWanted AwaitRows(Channel &channel, uint32_t index) {
  for (;;) {
    std::string_view request = channel.Receive();
    uint32_t table = 0;
    RowsWanted wanted;
    if (DecodeRows(request, &table, &wanted) && table == index) return wanted;
    if (DecodeStop(request, &table) && table < index) continue;
    Fail(channel, FailureKind::kBadRequest, "a request that is not Rows for the table sent");
  }
}

// Whether the parent has asked for no more of this table.
bool StopAsked(Channel &channel, uint32_t index) {
  std::string_view request;
  while (channel.Poll(&request)) {
    uint32_t table = 0;
    if (DecodeStop(request, &table) && table <= index) {
      if (table == index) return true;
      continue;
    }
    Fail(channel, FailureKind::kBadRequest, "a request other than Stop while records are sent");
  }
  return false;
}

class TableSender {
 public:
  TableSender(Channel &channel, uint32_t index) : channel_(channel), index_(index) {}
  TableEnd Count(BoundTable &table);
  TableEnd Values(BoundTable &table);

 private:
  bool Pause(uint64_t rows);
  TableEnd Ended(const BoundTable &table, uint64_t rows, uint64_t outsidePage);

  Channel &channel_;
  uint32_t index_;
  std::chrono::steady_clock::time_point lastProgress_ = std::chrono::steady_clock::now();
};

// Between records: says how far the reading is when it is time, and answers
// whether the parent asked to stop.
bool TableSender::Pause(uint64_t rows) {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastProgress_ >= kProgressInterval) {
    channel_.Send(EncodeProgress(rows));
    channel_.Flush();
    lastProgress_ = now;
  }
  return StopAsked(channel_, index_);
}

TableEnd TableSender::Ended(const BoundTable &table, uint64_t rows, uint64_t outsidePage) {
  TableEnd end{index_, rows, TableEnding::kWhole, std::string()};
  const uint64_t stored = table.table()->num_rows;
  if (rows < stored) {
    end.ending = TableEnding::kGaveUp;
    end.reason = "the library gave " + std::to_string(rows) + " of the " + std::to_string(stored) +
                 " records the table holds";
  } else if (outsidePage > 0) {
    end.ending = TableEnding::kGaveUp;
    end.reason = std::to_string(outsidePage) + " values lay outside the page the library read";
  }
  return end;
}

TableEnd TableSender::Count(BoundTable &table) {
  uint64_t rows = 0;
  while (table.Fetch()) {
    if (++rows % kCountBatch == 0 && Pause(rows)) {
      return {index_, rows, TableEnding::kStopped, std::string()};
    }
  }
  return Ended(table, rows, 0);
}

TableEnd TableSender::Values(BoundTable &table) {
  uint64_t rows = 0;
  RecordTrouble trouble;
  while (table.Fetch()) {
    if (size_t room = MemoRoomNeeded(table); room != 0) {
      if (room > kMaxValue || !table.ReadAgain(room)) {
        trouble.tooLong = "a memo longer than the reader sends (" +
                          std::to_string(kMaxValue >> 20) + " MB of text)";
        return {index_, rows, TableEnding::kGaveUp, trouble.tooLong};
      }
    }
    RowWriter row;
    if (!PutRecord(table, row, &trouble)) {
      return {index_, rows, TableEnding::kGaveUp, trouble.tooLong};
    }
    channel_.Send(row.Finish());
    ++rows;
    channel_.FlushIfDue();
    if (Pause(rows)) return {index_, rows, TableEnding::kStopped, std::string()};
  }
  return Ended(table, rows, trouble.outsidePage);
}

// `facts`: the table's Facts go before its Table.
void SendTable(Channel &channel, MdbCatalogEntry *entry, uint32_t index, bool facts) {
  BoundTable definition(entry);
  if (!definition.ok()) {
    channel.Send(EncodeTableFailed(
        {index, entry->object_name, "the library cannot read the table's definition"}));
    return;
  }
  if (facts) channel.Send(EncodeFacts(FactsOf(definition, index)));
  channel.Send(EncodeTable(Describe(definition, index)));
  const RowsWanted wanted = AwaitRows(channel, index);
  TableSender sender(channel, index);
  TableEnd end{index, 0, TableEnding::kStopped, std::string()};
  if (wanted == RowsWanted::kCount) {
    end = sender.Count(definition);
  } else if (wanted == RowsWanted::kValues) {
    definition.Bind();
    end = sender.Values(definition);
  }
  channel.Send(EncodeTableEnd(end));
}

}  // namespace

void ReadWithLibrary(Channel &channel, const OpenRequest &open, int input) {
  if (open.version != kProtocolVersion) {
    Fail(channel, FailureKind::kBadRequest,
         "protocol version " + std::to_string(open.version) + ", not " +
             std::to_string(kProtocolVersion));
  }
  Hello hello;
  MdbHandle *mdb = OpenDatabase(channel, open, input, &hello);
  channel.Send(EncodeHello(hello));
  channel.Flush();
  const std::vector<MdbCatalogEntry *> tables =
      Tables(channel, mdb, (open.flags & kOpenSystemTables) != 0);
  channel.Send(EncodeCatalog(static_cast<uint32_t>(tables.size())));
  uint32_t sent = 0;
  for (uint32_t i = open.firstTable; i < tables.size(); ++i, ++sent) {
    SendTable(channel, tables[i], i, (open.flags & kOpenFacts) != 0);
  }
  channel.Send(EncodeEnd(sent));
  channel.Flush();
  // Nothing the library holds needs closing: the process ends here.
  _exit(0);
}

}  // namespace later
}  // namespace mdbhost
