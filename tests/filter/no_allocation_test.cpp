// Reading a file takes no memory: from the open to the end-of-file break the
// filter allocates nothing, neither from the process heap nor through malloc
// or operator new, on databases of both variants with every feature. The lean host allocates
// nothing itself, so whatever the counters see while it drives the filter is the filter's.
//
// The counters: the process heap stand-in counts its own allocations (POSIX);
// operator new is replaced in this test binary; malloc is counted by
// replacing it with a forwarder to glibc's allocator, or, under
// AddressSanitizer (whose allocator must stay in charge), through the
// sanitizer's allocation hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fixture/database_writer.h"
#include "fixture/description.h"
#include "rig/lean_host.h"
#include "rig/test_host.h"
#ifndef _WIN32
#include "platform/process_heap_testing.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define MDB_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MDB_TEST_UNDER_ASAN 1
#endif
#endif

namespace {

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_news{0};
std::atomic<uint64_t> g_mallocs{0};

void CountNew() {
  if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
}
[[maybe_unused]] void CountMalloc() {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
  }
}

// The replaced operator delete frees through this, out of line, so that the
// compiler does not take free() of a block from operator new for a mismatch.
[[gnu::noinline]] void ReleaseBlock(void *p) {
  std::free(p);
}

}  // namespace

// ---- operator new, counted ----------------------------------------------------

void *operator new(std::size_t n) {
  CountNew();
  void *p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void *operator new[](std::size_t n) {
  CountNew();
  void *p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
  CountNew();
  return std::malloc(n == 0 ? 1 : n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
  CountNew();
  return std::malloc(n == 0 ? 1 : n);
}
void operator delete(void *p) noexcept {
  ReleaseBlock(p);
}
void operator delete[](void *p) noexcept {
  ReleaseBlock(p);
}
void operator delete(void *p, std::size_t) noexcept {
  ReleaseBlock(p);
}
void operator delete[](void *p, std::size_t) noexcept {
  ReleaseBlock(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
  ReleaseBlock(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
  ReleaseBlock(p);
}

// ---- malloc, counted ------------------------------------------------------------

#if defined(MDB_TEST_UNDER_ASAN)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void *));
namespace {
void MallocHook(const volatile void *, size_t) {
  CountMalloc();
}
void FreeHook(const volatile void *) {}
const bool g_mallocCounted = __sanitizer_install_malloc_and_free_hooks(&MallocHook, &FreeHook) != 0;
}  // namespace
#elif defined(__GLIBC__)
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
  CountMalloc();
  return __libc_malloc(n);
}
void *calloc(size_t count, size_t n) {
  CountMalloc();
  return __libc_calloc(count, n);
}
void *realloc(void *p, size_t n) {
  CountMalloc();
  return __libc_realloc(p, n);
}
void *aligned_alloc(size_t alignment, size_t n) {
  CountMalloc();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void **out, size_t alignment, size_t n) {
  CountMalloc();
  void *p = __libc_memalign(alignment, n);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void *p) {
  __libc_free(p);
}
}  // extern "C"
namespace {
const bool g_mallocCounted = true;
}  // namespace
#else
namespace {
const bool g_mallocCounted = false;
}  // namespace
#endif

namespace {

struct Counts {
  uint64_t news = 0;
  uint64_t mallocs = 0;
  uint64_t heap = 0;
};

uint64_t HeapAllocations() {
#ifndef _WIN32
  return ProcessHeapAllocations();
#else
  return 0;
#endif
}

// Counts allocations between Begin() and End(); End() may come from inside
// the filter (the end-of-file break), so it only reads counters.
struct Window {
  uint64_t heapAtBegin = 0;
  Counts seen;
  bool open = false;

  void Begin() {
    g_news = 0;
    g_mallocs = 0;
    heapAtBegin = HeapAllocations();
    open = true;
    g_counting = true;
  }
  void End() {
    if (!open) return;
    g_counting = false;
    open = false;
    seen.news = g_news;
    seen.mallocs = g_mallocs;
    seen.heap = HeapAllocations() - heapAtBegin;
  }
};

void EndAtEndOfFile(leanhost::Host *host, int32_t kind) {
  if (kind == MDB_BREAK_EOF) static_cast<Window *>(host->context)->End();
}

// Drives the lifecycle from the open to the end of the file (or a bail);
// answers the open's result.
int32_t ReadWhole(leanhost::Host &host) {
  int32_t opened = host.Open();
  if (opened != MDB_OPEN_OK) return opened;
  bool needSection = true;
  for (int steps = 0; steps < 1000000 && !host.endOfFile; ++steps) {
    bool sectionStart = needSection;
    bool stayed = sectionStart ? host.Section() : host.Read();
    if (!stayed) break;
    needSection = !sectionStart && host.sectionBreakInStep;
  }
  return opened;
}

TEST(NoAllocation, TheCountersSeeAnAllocation) {
  Window w;
  w.Begin();
  // Both called through volatile pointers: an optimiser may leave out a
  // new-expression whose object is deleted unused (Clang at -O1 and above).
  void *(*volatile allocate)(size_t) = &std::malloc;
  void *(*volatile allocateNew)(size_t) = &::operator new;
  void *p = allocate(16);
  void *q = allocateNew(sizeof(int));
  w.End();
  std::free(p);
  ::operator delete(q);
  EXPECT_GE(w.seen.news, 1u);
  if (g_mallocCounted) {
    EXPECT_GE(w.seen.mallocs, 1u);
  }
#ifndef _WIN32
  w.Begin();
  VwProcData *proc = VwAllocProc();
  w.End();
  VwFreeProc(proc);
  EXPECT_EQ(w.seen.heap, 1u);
#endif
}

// Databases with every feature the reader has: every column type, memos in
// the row and in long-value rows over several chunks, forwarded and deleted
// rows, display properties, data and catalog chains over several pages, a
// hole in the newer variant's column table, a date among the variable
// values, text beyond row position 256 and double-byte text.
constexpr const char *kEveryFeatureOlder = R"(
system-tables
catalog-rows-per-page 2
column-rows-per-page 4
table Everything rows-per-page=2
column Flag yesno
column Small byte
column Count integer decimals=0
column Big long width=2000
column Money currency format=Currency
column Ratio single format=Percent
column Exact double decimals=5
column Born date format="Medium Date"
column Blob binary 8
column Label text 20 format=dd-mm-yy
column Picture ole
column Notes memo
row true 7 -300 100000 12.5 0.25 2.5 36000.5 x"0102" "one\tx" "\xff\xee" in"a\r\nnote"
row false 255 32767 -1 -0.5 -1.5 1e-300 0.0000001 null "" null lv"0123456789"*30 ; forwarded
row null null null null null null null null null null null null ; deleted
row true 1 2 3 4 5 6 7 x"00" x"82a0824141" "\x00" "last"
table Wide older=lv
column Pad binary 240
column A text 10 width=1440
column B text 10
row x"00" "ten chars!" "and more.."
fill 40
)";

constexpr const char *kEveryFeatureNewer = R"(
variant 2
table Everything rows-per-page=3 description="every feature"
column Flag yesno number=1
column Count integer number=2 width=1440 required default=0 autonumber
column Money currency number=3 format=Currency
column Exact double number=4
column Born date number=6 format="Short Date"
column Moving date number=7 vardate
column Label text 20 number=8
column Notes memo number=9
row true -300 12.5 2.5 36000.5 36001.25 "one" in"a note"
row false 5 -0.5 1e-300 0.0000001 null "" lv"0123456789"*30 ; forwarded
row null null null null null null null null
table Second property-row-start=1960
column AlphaColumn long width=1440 format=Standard
column BetaColumn text 20 width=2880 format=Scientific
row 1 "b"
fill 30
index PrimaryKey AlphaColumn primary
table MSysIMEXColumns layout=engine flags=2
column DataType integer variable
column FieldName text 64
column SpecID long variable
row 3 "A" 1
query Q
qrow 5 name1=Second
object form F
)";

// Long values in several parts, memo and OLE, for reading with the host's
// options on, sound and damaged.
constexpr const char *kLongValues = R"(
table Parts
column ID long
column M memo
column O ole
row 1 "0123456789"*500 lv"\x00\x01\x02"*1400
row 2 "p\r\nq" "\x00\x0d"
)";

// Damage done to a written file: the second part of the first long value
// leads back to the first; a data row whose length runs past its page.
void PartsLeadBack(fixture::Database &db) {
  const fixture::RowLayout &row = db.layout.Table("Parts").rows[0];
  const fixture::RowPlace &first = row.longValues[0], &second = row.longValues[1];
  db.At(second, 2) = static_cast<uint8_t>(first.entry);
  db.At(second, 3) = static_cast<uint8_t>(first.page);
  db.At(second, 4) = static_cast<uint8_t>(first.page >> 8);
}
void RowRunsPastItsPage(fixture::Database &db) {
  const fixture::RowPlace &row = db.layout.Table("Parts").rows[1].row;
  db.SetU16(row.page, row.pos, 0x7FFF);
}

struct Reading {
  const char *name;         // a conformance database, or the fixture's name
  const char *description;  // the fixture writer's description; null: conformance
  uint32_t charSet;
  int32_t recordAnswer;  // 1: a step per record
  bool options = false;  // the four host options on: controls kept, binary
                         // values, whole values, system tables
  void (*damage)(fixture::Database &) = nullptr;
  bool bails = false;  // the reading ends in SoBail
};

Reading WithOptions(Reading r) {
  r.options = true;
  return r;
}

std::vector<uint8_t> DatabaseOf(const Reading &r) {
  if (r.description != nullptr) {
    fixture::Database db = fixture::BuildDatabase(fixture::ParseDescription(r.description));
    if (r.damage != nullptr) r.damage(db);
    return db.image;
  }
  if (testhost::SharedDir().empty()) return {};
  return testhost::ReadFileBytes(testhost::SharedDir() + "/conformance-next/" + r.name + ".mdb");
}

class NoAllocationWhileReading : public ::testing::TestWithParam<Reading> {};

TEST_P(NoAllocationWhileReading, FromTheOpenToTheEndOfFile) {
  const Reading r = GetParam();
  const std::vector<uint8_t> file = DatabaseOf(r);
  if (file.empty()) GTEST_SKIP() << "no shared folder with databases";

  leanhost::Options options;
  options.charSet = r.charSet;
  options.recordAnswer = r.recordAnswer;
  options.keepControls = r.options;
  options.binaryValues = r.options;
  options.wholeValues = r.options;
  options.systemTables = r.options;
  leanhost::Host host;
  Window window;
  host.context = &window;
  host.breakHook = &EndAtEndOfFile;
  ASSERT_TRUE(host.Start(file.data(), static_cast<uint32_t>(file.size()), options));

  window.Begin();
  int32_t opened = ReadWhole(host);
  window.End();

  ASSERT_EQ(opened, MDB_OPEN_OK) << r.name;
  // A damaged file is read up to its bail.
  EXPECT_EQ(host.endOfFile, !r.bails) << r.name;
  EXPECT_EQ(host.bails, r.bails ? 1u : 0u) << r.name;
  EXPECT_GT(host.outputCalls, 0u);
  EXPECT_EQ(window.seen.heap, 0u) << "process heap allocations while reading " << r.name;
  EXPECT_EQ(window.seen.news, 0u) << "operator new while reading " << r.name;
  EXPECT_EQ(window.seen.mallocs, 0u) << "malloc while reading " << r.name;
}

INSTANTIATE_TEST_SUITE_P(
    Databases, NoAllocationWhileReading,
    ::testing::Values(
        Reading{"EveryFeatureOlder", kEveryFeatureOlder, MDB_CHARSET_SHIFT_JIS, 0},
        Reading{"EveryFeatureNewer", kEveryFeatureNewer, 0, 1},
        Reading{"v1_all_types", nullptr, 0, 0}, Reading{"v2_all_types", nullptr, 0, 1},
        Reading{"v1_props_formats", nullptr, 0, 0}, Reading{"v2_props_values", nullptr, 0, 1},
        Reading{"memo_lv", nullptr, 0, 0}, Reading{"memo_inline", nullptr, 0, 1},
        Reading{"memo_after_text_256", nullptr, 0, 0}, Reading{"forwarded_rows", nullptr, 0, 1},
        Reading{"v2_holes", nullptr, 0, 0}, Reading{"many_tables_v1", nullptr, 0, 1},
        Reading{"charset_sjis", nullptr, MDB_CHARSET_SHIFT_JIS, 0},
        WithOptions(Reading{"EveryFeatureOlderOptions", kEveryFeatureOlder, 0, 1}),
        WithOptions(Reading{"EveryFeatureNewerOptions", kEveryFeatureNewer, 0, 0}),
        Reading{"LongValues", kLongValues, 0, 0},
        WithOptions(Reading{"LongValuesOptions", kLongValues, 0, 1}),
        WithOptions(Reading{"ole_values", nullptr, 0, 0}),
        WithOptions(Reading{"memo_two_parts", nullptr, 0, 1}),
        WithOptions(Reading{"newer_by_kkd_chain", nullptr, 0, 0}),
        WithOptions(Reading{"PartsLeadBack", kLongValues, 0, 0, true, PartsLeadBack}),
        WithOptions(Reading{"RowRunsPastItsPage", kLongValues, 0, 1, true, RowRunsPastItsPage,
                            true}),
        Reading{"bail_colname_41", nullptr, 0, 0, false, nullptr, true}),
    [](const ::testing::TestParamInfo<Reading> &info) {
      return std::string(info.param.name) + (info.param.recordAnswer ? "_StepPerRecord" : "");
    });

}  // namespace
