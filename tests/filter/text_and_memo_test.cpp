// Text values (blanks, double-byte joins, the length limit) and memo values
// (inline, from long-value rows, chunks, and the row page put back).
#include <gtest/gtest.h>

#include <cstring>

#include "pages/page_read.h"
#include "records/text_and_memo.h"
#include "rig/damage_site.h"
#include "rig/records_rig.h"

namespace {

using recordsrig::Bytes;
using recordsrig::Guarded;
using recordsrig::Lines;
using recordsrig::ValueHost;

constexpr int kAt = 300;

Lines SendText(const Bytes &stored, uint32_t charSet, bool *finished = nullptr) {
  ValueHost h(Bytes(4 * fixture::kPage, 0), charSet);
  h.SetPage(kAt, stored);
  bool ok =
      Guarded(h.proc(), [&] { PutTextField(kAt, static_cast<int16_t>(stored.size()), h.proc()); });
  if (finished != nullptr) *finished = ok;
  return h.Take();
}

Lines Chars(std::initializer_list<const char *> chars) {
  Lines l = {"TextBegin"};
  for (const char *c : chars) l.push_back(std::string("Char ") + c);
  l.emplace_back("Special 13");
  return l;
}

struct TextCase {
  const char *what;
  uint32_t charSet;
  Bytes stored;
  Lines sent;
};

TEST(TextField, BlanksAndDoubleByteJoins) {
  const TextCase cases[] = {
      {"empty", 0, {}, Chars({})},
      {"controls become blanks",
       0,
       {'a', 9, 0, 32, 13},
       Chars({"0x0061", "0x0020", "0x0020", "0x0020", "0x0020"})},
      {"high bytes pass", 0, {0x80, 0xFF}, Chars({"0x0080", "0x00ff"})},
      {"no double-byte set", 0, {0x82, 0xA0}, Chars({"0x0082", "0x00a0"})},
      {"Shift-JIS pair", MDB_CHARSET_SHIFT_JIS, {0x82, 0xA0, 0x41}, Chars({"0x82a0", "0x0041"})},
      {"Shift-JIS lead last", MDB_CHARSET_SHIFT_JIS, {0x41, 0x82}, Chars({"0x0041", "0x0082"})},
      {"Shift-JIS lead and control", MDB_CHARSET_SHIFT_JIS, {0x82, 0x0A}, Chars({"0x8220"})},
      {"Shift-JIS trail taken as it is",
       MDB_CHARSET_SHIFT_JIS,
       {0xE0, 0x82, 0x82},
       Chars({"0xe082", "0x0082"})},
      {"Shift-JIS ranges",
       MDB_CHARSET_SHIFT_JIS,
       {0x80, 0x9F, 0x41, 0xA0, 0xFC, 0x41, 0xFD, 0x41},
       Chars({"0x0080", "0x9f41", "0x00a0", "0xfc41", "0x00fd", "0x0041"})},
      {"GB 2312 ranges",
       MDB_CHARSET_GB2312,
       {0xA9, 0x41, 0xAA, 0xB0, 0x41, 0xF8, 0x41},
       Chars({"0xa941", "0x00aa", "0xb041", "0x00f8", "0x0041"})},
      {"KS C 5601 ranges",
       MDB_CHARSET_KSC5601,
       {0xAC, 0x41, 0xC9, 0xCA, 0x41, 0xFE, 0x41},
       Chars({"0xac41", "0x00c9", "0xca41", "0x00fe", "0x0041"})},
      {"Big5 ranges",
       MDB_CHARSET_BIG5,
       {0xC7, 0xC6, 0x41, 0xC9, 0x41, 0xFA, 0x41},
       Chars({"0x00c7", "0xc641", "0xc941", "0x00fa", "0x0041"})},
      {"a near word", MDB_CHARSET_SHIFT_JIS + 1, {0x82, 0xA0}, Chars({"0x0082", "0x00a0"})},
  };
  for (const TextCase &c : cases) {
    EXPECT_EQ(SendText(c.stored, c.charSet), c.sent) << c.what;
  }
}

TEST(TextField, LengthAndPositionLimits) {
  bool finished = false;
  Bytes longest = recordsrig::Repeat("xyz", 259);
  EXPECT_EQ(SendText(longest, 0, &finished), recordsrig::TextLines(longest));
  EXPECT_TRUE(finished);
  EXPECT_EQ(SendText(recordsrig::Repeat("xyz", 260), 0, &finished), Lines({"Bail 9", "bailed"}));
  EXPECT_FALSE(finished);
  ValueHost tooLong;
  EXPECT_FALSE(Guarded(tooLong.proc(), [&] { PutTextField(kAt, 780, tooLong.proc()); }));
  EXPECT_TRUE(testhost::DamagedAt(tooLong.proc(), "text_and_memo.cpp", "length >= kTextLimit"));

  // A value must end before the page's last byte; an empty one is never
  // tested, and a negative length sends an empty value.
  struct PlaceCase {
    int16_t offset;
    int16_t length;
    bool accepted;
  };
  for (const PlaceCase &c :
       {PlaceCase{2042, 5, true}, PlaceCase{2043, 5, false}, PlaceCase{2048, 0, true},
        PlaceCase{30000, -4, true}, PlaceCase{-1, 3, false}}) {
    ValueHost h;
    bool ok = Guarded(h.proc(), [&] { PutTextField(c.offset, c.length, h.proc()); });
    EXPECT_EQ(ok, c.accepted) << c.offset << "+" << c.length;
    if (c.accepted && c.length <= 0) {
      EXPECT_EQ(h.Take(), Chars({}));
    }
    if (!c.accepted) {
      EXPECT_TRUE(testhost::DamagedAt(h.proc(), "text_and_memo.cpp",
                                      "offset + length >= kPageSize || offset < 0"))
          << c.offset << "+" << c.length;
    }
  }
}

// A file whose page 1 holds a row page with a memo field at kAt, and whose
// page 2 holds long-value rows; the buffer holds page 1 as the row reader
// left it.
using Pages = std::vector<std::vector<Bytes>>;

struct MemoRig {
  explicit MemoRig(const Bytes &field, const std::vector<Bytes> &longValues = {})
      : MemoRig(field, std::vector<std::vector<Bytes>>{longValues}) {}
  // Long-value rows on pages 2, 3, ...: pages[k] on page 2 + k.
  MemoRig(const Bytes &field, const std::vector<std::vector<Bytes>> &pages) {
    fixture::File file;
    file.At(3);
    for (size_t i = 0; i < field.size(); ++i) file.At(1).bytes[kAt + i] = field[i];
    for (size_t k = 0; k < pages.size(); ++k) {
      for (const Bytes &lv : pages[k]) file.At(2 + static_cast<int>(k)).AddRow(lv);
    }
    rowPage = file.At(1).bytes;
    image = file.Image();
    h = std::make_unique<ValueHost>(image);
    EXPECT_EQ(ReadPage(1, h->proc()), 1);
    h->host->stream().readPositions.clear();
  }
  // Sends the memo whose four header bytes begin at kAt.
  Lines Send(int16_t length, bool *finished = nullptr) {
    bool ok = Guarded(h->proc(), [&] { PutMemoField(kAt + 4, length, 0, h->proc()); });
    if (finished != nullptr) *finished = ok;
    return h->Take();
  }
  bool RowPageBack() {
    VwProcData *p = h->proc();
    return p->pageNumber == 1 && std::equal(rowPage.begin(), rowPage.end(), p->page);
  }
  std::vector<uint32_t> &Reads() { return h->host->stream().readPositions; }

  Bytes rowPage;
  Bytes image;
  std::unique_ptr<ValueHost> h;
};

TEST(MemoField, InlineMemosInChunks) {
  const Bytes cases[] = {
      {},
      recordsrig::Repeat("m", 1),
      recordsrig::Repeat("0123456789", 128),
      recordsrig::Repeat("0123456789", 129),
      recordsrig::Repeat("0123456789", 255),
      {'a', 13, 10, 'b'},
  };
  for (const Bytes &memo : cases) {
    MemoRig rig(recordsrig::InlineMemo(memo));
    EXPECT_EQ(rig.Send(static_cast<int16_t>(memo.size())), recordsrig::MemoLines(memo))
        << memo.size() << " bytes";
    EXPECT_TRUE(rig.Reads().empty()) << "an inline memo reads no page";
  }
  // 300 bytes: 128 and 128 with more to come, then 44.
  MemoRig rig(recordsrig::InlineMemo(recordsrig::Repeat("a", 300)));
  Lines got = rig.Send(300);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].substr(0, 15), "VarField 128 1 ");
  EXPECT_EQ(got[1].substr(0, 19), "VarFieldMore 128 1 ");
  EXPECT_EQ(got[2].substr(0, 18), "VarFieldMore 44 0 ");
}

TEST(MemoField, ReferencesToLongValueRows) {
  const Bytes longMemo = recordsrig::Repeat("long value ", 300);
  // Rows of page 2, as entries 0 .. 3.
  const std::vector<Bytes> rows = {
      recordsrig::LongValueRow(longMemo),                // 0: longer than the size 255
      recordsrig::LongValueRow({}),                      // 1: count 10, no bytes
      Bytes{0x05, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},  // 2: count below 10
      recordsrig::LongValueRow({'o', 'k', 10}),          // 3
  };
  struct RefCase {
    const char *what;
    Bytes field;
    Lines sent;
  };
  Bytes notInline = {0x05, 0x00, 0x00, 0x80, 3, 2, 0};  // a header that only looks inline
  const RefCase cases[] = {
      {"long memo sent whole", recordsrig::MemoReference(0, 2), recordsrig::MemoLines(longMemo)},
      {"count 10", recordsrig::MemoReference(1, 2), {"VarField 0 0 "}},
      {"count below 10", recordsrig::MemoReference(2, 2), {"VarField 0 0 "}},
      {"short memo", recordsrig::MemoReference(3, 2), {"VarField 3 0 6f6b20"}},
      {"header 05 00 00 80", notInline, {"VarField 3 0 6f6b20"}},
      {"entry beyond the row count, no flags", recordsrig::MemoReference(9, 2), {"VarField 0 0 "}},
      {"page beyond the file", recordsrig::MemoReference(0, 40), {"VarField 0 0 "}},
      {"page 0", recordsrig::MemoReference(0, 0), {"VarField 0 0 "}},
  };
  for (const RefCase &c : cases) {
    MemoRig rig(c.field, rows);
    EXPECT_EQ(rig.Send(3), c.sent) << c.what;
    // The long-value page is read beside the page buffer, once.
    EXPECT_TRUE(rig.RowPageBack()) << c.what;
    const bool readable = c.field.size() > 5 && c.field[5] == 2;
    EXPECT_EQ(rig.Reads(),
              readable ? std::vector<uint32_t>{2u * fixture::kPage} : std::vector<uint32_t>{})
        << c.what;
  }
}

// A value in parts: chunks of 128 bytes run over the joins, each part's
// page is read once, and the walk ends however the links lead.
TEST(MemoField, LongValuesInParts) {
  const Bytes a = recordsrig::Repeat("a", 200), b = recordsrig::Repeat("b", 100),
              c = recordsrig::Repeat("c", 100), d = recordsrig::Repeat("d", 70);
  auto join = [](std::vector<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  using recordsrig::LongValueRow;
  using recordsrig::MemoReference;
  struct PartCase {
    const char *what;
    Bytes field;
    std::vector<std::vector<Bytes>> pages;  // rows of pages 2, 3, 4
    Lines sent;
    size_t reads;
  };
  const Lines twoParts = recordsrig::MemoLines(join({a, b}));
  const PartCase cases[] = {
      {"two parts, a chunk across the join",
       MemoReference(0, 2, 300),
       {{LongValueRow(a, 0, 3)}, {LongValueRow(b)}},
       twoParts,
       2},
      {"three parts, two on one page",
       MemoReference(0, 2, 400),
       {{LongValueRow(a, 1, 2), LongValueRow(b, 0, 3)}, {LongValueRow(c)}},
       recordsrig::MemoLines(join({a, b, c})),
       2},  // page 2 is read once
      {"a 24-bit link",
       MemoReference(0, 2, 300),
       {{LongValueRow(a, 0, 0x000003)}, {LongValueRow(b)}},
       twoParts,
       2},
      {"a total below the parts",
       MemoReference(0, 2, 250),
       {{LongValueRow(a, 0, 3)}, {LongValueRow(b)}},
       recordsrig::MemoLines(join({a, Bytes(50, 'b')})),
       2},
      {"a total below the first part",
       MemoReference(0, 2, 150),
       {{LongValueRow(a, 0, 3)}, {LongValueRow(b)}},
       recordsrig::MemoLines(Bytes(150, 'a')),
       1},
      {"a total of 0: the first part",
       MemoReference(0, 2, 0),
       {{LongValueRow(a, 0, 3)}, {LongValueRow(b)}},
       recordsrig::MemoLines(a),
       1},
      {"a total above the parts ends with the last part",
       MemoReference(0, 2, 5000),
       {{LongValueRow(a, 0, 3)}, {LongValueRow(b)}},
       twoParts,
       2},
      {"a link to a missing row",
       MemoReference(0, 2, 300),
       {{LongValueRow(a, 7, 3)}, {LongValueRow(b)}},
       recordsrig::MemoLines(a),
       2},
      {"a part that names itself ends the value there",
       MemoReference(0, 2, 5000),
       {{LongValueRow(a, 0, 2)}},
       recordsrig::MemoLines(a),
       1},
      {"so does a fourth part that names itself",
       MemoReference(0, 2, 5000),
       {{LongValueRow(a, 0, 3), LongValueRow(d, 1, 2)},
        {LongValueRow(b, 0, 4)},
        {LongValueRow(c, 1, 2)}},
       recordsrig::MemoLines(join({a, b, c, d})),
       4},
      {"and a fourth part that leads back to the first",
       MemoReference(0, 2, 5000),
       {{LongValueRow(a, 0, 3), LongValueRow(d, 0, 2)},
        {LongValueRow(b, 0, 4)},
        {LongValueRow(c, 1, 2)}},
       recordsrig::MemoLines(join({a, b, c, d})),
       4},
      {"a last part that ends on a chunk's end says so in that chunk",
       MemoReference(0, 2, 5000),
       {{LongValueRow(a, 0, 3)}, {LongValueRow(Bytes(56, 'e'))}},
       recordsrig::MemoLines(join({a, Bytes(56, 'e')})),
       2},
      {"and so does a first part of 128 bytes",
       MemoReference(0, 2, 300),
       {{LongValueRow(Bytes(128, 'f'))}},
       recordsrig::MemoLines(Bytes(128, 'f')),
       1},
  };
  for (const PartCase &k : cases) {
    MemoRig rig(k.field, k.pages);
    EXPECT_EQ(rig.Send(static_cast<int16_t>(k.field.size() - 4)), k.sent) << k.what;
    EXPECT_EQ(rig.Reads().size(), k.reads) << k.what;
    EXPECT_TRUE(rig.RowPageBack()) << k.what;
  }
  // The long-value page read last is kept: a second value on it reads
  // nothing, and the row's page stays in the buffer throughout.
  {
    MemoRig rig(MemoReference(0, 2, 300), Pages{{LongValueRow(a, 0, 3)}, {LongValueRow(b)}});
    EXPECT_EQ(rig.Send(10), twoParts);
    EXPECT_EQ(rig.Send(10), twoParts);
    EXPECT_EQ(rig.Reads(), (std::vector<uint32_t>{2u * 2048, 3u * 2048, 2u * 2048, 3u * 2048}));
    MemoRig same(MemoReference(0, 2), Pages{{LongValueRow(a), LongValueRow(b)}});
    EXPECT_EQ(same.Send(10), recordsrig::MemoLines(a));
    EXPECT_EQ(same.Send(10), recordsrig::MemoLines(a));
    EXPECT_EQ(same.Reads().size(), 1u);
    EXPECT_TRUE(same.RowPageBack());
  }
  // A link above the 16-bit page numbers names no page: the first part
  // goes out whole, the last chunk closing the value.
  {
    MemoRig rig(MemoReference(0, 2, 300), Pages{{LongValueRow(a, 0, 0x010003)}, {LongValueRow(b)}});
    EXPECT_EQ(rig.Send(10), recordsrig::MemoLines(a));
  }
  // A chunk that said more, and then no part to follow: an empty last chunk.
  {
    const Bytes exact = recordsrig::Repeat("x", 128);
    MemoRig rig(MemoReference(0, 2, 300), Pages{{LongValueRow(exact, 5, 2)}});
    Lines want = recordsrig::MemoLines(exact);
    want[0] = "VarField 128 1 " + want[0].substr(15);
    want.push_back("VarFieldMore 0 0 ");
    EXPECT_EQ(rig.Send(10), want);
  }
  // Parts that lead back to the first or to themselves: each part's bytes go
  // out once, the last chunk closing the value.
  for (uint8_t back : {0, 1}) {
    MemoRig rig(MemoReference(0, 2, 0x7FFFFFFF),
                Pages{{LongValueRow(a, 1, 2), LongValueRow(b, back, 2)}});
    EXPECT_EQ(rig.Send(10), twoParts) << int(back);
    EXPECT_EQ(rig.Reads().size(), 1u) << int(back);
  }
  // A longer circle that comes back to neither: the walk bound ends it after
  // a bounded number of reads, and the value still closes.
  {
    MemoRig rig(MemoReference(0, 2, 0x7FFFFFFF),
                Pages{{LongValueRow(a, 0, 3), LongValueRow(d, 0, 3)},
                      {LongValueRow(b, 0, 4)},
                      {LongValueRow(c, 1, 2)}});
    const Lines sent = rig.Send(10);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().substr(0, 13), "VarFieldMore ");
    EXPECT_NE(sent.back().find(" 0 "), std::string::npos) << "the last chunk ends the value";
    EXPECT_LE(rig.Reads().size(), 16u);
  }
}

// A Binary value goes out as an inline OLE value does: its bytes unchanged,
// in memo chunks; no bytes is a missing value; bytes that would reach the
// page's last byte are damage, as for an inline memo.
TEST(BinaryField, ChunksOfTheStoredBytes) {
  struct BinaryCase {
    int16_t offset;
    int16_t length;
    Lines sent;
  };
  Bytes stored(300);
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i);
  const Bytes first(stored.begin(), stored.begin() + 128);
  const Bytes second(stored.begin() + 128, stored.begin() + 256);
  const BinaryCase cases[] = {
      {kAt, 4, {"VarField 4 0 00010203"}},
      {kAt, 0, {"Field null"}},
      {kAt,
       256,
       {"VarField 128 1 " + recordsrig::Hex(first),
        "VarFieldMore 128 0 " + recordsrig::Hex(second)}},
      {2047 - 10, 10, {"VarField 10 0 " + recordsrig::Hex(Bytes(10, 0xAB))}},
      {2048 - 10, 10, {"Bail 9", "bailed"}},
      {-1, 4, {"Bail 9", "bailed"}},
  };
  for (const BinaryCase &c : cases) {
    ValueHost h;
    h.SetPage(kAt, stored);
    for (int i = 2037; i < 2048; ++i) h.proc()->page[i] = 0xAB;
    const bool finished = Guarded(h.proc(), [&] { PutBinaryField(c.offset, c.length, h.proc()); });
    EXPECT_EQ(h.Take(), c.sent) << c.offset << " " << c.length;
    EXPECT_EQ(finished, c.sent[0] != "Bail 9");
    if (!finished) {
      EXPECT_TRUE(
          testhost::DamagedAt(h.proc(), "text_and_memo.cpp", "offset < 0 || offset + length"));
    }
  }
}

// Every byte of 32 or less becomes a blank wherever it stands: in whole
// blocks of 16 and in the rest of a value of any length.
TEST(MemoField, BlanksAtEveryPositionAndLength) {
  for (size_t n : {1, 15, 16, 17, 31, 33, 128, 129, 200}) {
    Bytes memo(n, 'm');
    for (size_t i = 0; i < n; i += 7) memo[i] = static_cast<uint8_t>(i % 33);
    memo[n - 1] = 10;
    MemoRig rig(recordsrig::InlineMemo(memo));
    EXPECT_EQ(rig.Send(static_cast<int16_t>(n)), recordsrig::MemoLines(memo)) << n;
  }
}

// Control characters kept at the host's request; OLE values always pass
// unchanged.
TEST(MemoField, KeptControlsAndBinaryValues) {
  const Bytes memo = {'a', 13, 10, 9, 0, 'b'};
  struct KeepCase {
    bool keepControls;
    uint8_t type;
    bool unchanged;
  };
  for (const KeepCase &k : {KeepCase{false, kTypeMemo, false}, KeepCase{true, kTypeMemo, true},
                            KeepCase{false, kTypeOle, true}}) {
    for (bool inLongValue : {false, true}) {
      MemoRig rig(inLongValue ? recordsrig::MemoReference(0, 2) : recordsrig::InlineMemo(memo),
                  {recordsrig::LongValueRow(memo)});
      rig.h->proc()->options = k.keepControls ? kOptionKeepControls : 0;
      rig.h->proc()->section.columns[0].type = k.type;
      const Lines sent = rig.Send(static_cast<int16_t>(inLongValue ? 10 : memo.size()));
      EXPECT_EQ(sent,
                Lines({k.unchanged ? "VarField 6 0 610d0a090062" : "VarField 6 0 612020202062"}))
          << k.keepControls << " " << int(k.type) << " " << inLongValue;
    }
  }
}

TEST(MemoField, LongValueRowsAtTheEndOfTheirPage) {
  struct EdgeCase {
    const char *what;
    uint16_t entry;  // entry 0 of page 2
    Bytes at;        // bytes placed at the entry's position
    size_t sent;     // memo bytes sent; 0 for an empty value
  };
  const EdgeCase cases[] = {
      {"position 2048 or more", 0x1000 | 0x0900, {}, 0},
      {"count's second byte outside", 0x1000 | 2047, {0x20}, 0},
      {"bytes end on the page's last byte", 0x1000 | 1900, {148, 0}, 138},
      {"bytes run one past the page", 0x1000 | 1900, {149, 0}, 0},
  };
  for (const EdgeCase &c : cases) {
    MemoRig rig(recordsrig::MemoReference(0, 2));
    fixture::Page lv;
    lv.SetRowCount(1);
    lv.SetEntry(0, c.entry);
    int pos = c.entry & 0x0FFF;
    for (size_t i = 0; i < c.at.size(); ++i) lv.bytes[pos + i] = c.at[i];
    for (int i = pos + 10; i < fixture::kPage; ++i) lv.bytes[i] = 'v';
    std::copy(lv.bytes.begin(), lv.bytes.end(), rig.h->host->stream().bytes.begin() + 2 * 2048);
    EXPECT_EQ(rig.Send(3), recordsrig::MemoLines(Bytes(c.sent, 'v'))) << c.what;
    EXPECT_TRUE(rig.RowPageBack()) << c.what;
  }
}

TEST(MemoField, FieldPositionsAndTheReadBack) {
  struct PlaceCase {
    int16_t offset;
    int16_t length;
    Lines sent;
    const char *check = nullptr;  // words of the check that fires on a bail
  };
  const Lines kBail = {"Bail 9", "bailed"};
  const char *kOffsetCheck = "offset < kMemoHeaderSize || offset > kPageSize";
  const PlaceCase cases[] = {
      // before the header could lie in the page
      {3, 0, kBail, kOffsetCheck},
      // beyond the page
      {2049, 0, kBail, kOffsetCheck},
      // ends on the page's last byte
      {2040, 8, kBail, "length > 0 && offset + length >= kPageSize"},
      {2048, 0, {"VarField 0 0 "}},   // nothing to read
      {2046, 1, {"VarField 0 0 "}},   // reference reaching past the page
      {2048, -1, {"VarField 0 0 "}},  // negative length, reference past the page
  };
  for (const PlaceCase &c : cases) {
    MemoRig rig({});
    bool ok = Guarded(rig.h->proc(), [&] { PutMemoField(c.offset, c.length, 0, rig.h->proc()); });
    EXPECT_EQ(rig.h->Take(), c.sent) << c.offset << "+" << c.length;
    EXPECT_EQ(ok, c.sent != kBail);
    EXPECT_EQ(rig.h->proc()->pageNumber, 1);
    if (c.check != nullptr) {
      EXPECT_TRUE(testhost::DamagedAt(rig.h->proc(), "text_and_memo.cpp", c.check))
          << c.offset << "+" << c.length;
    }
  }
  // An inline memo with a negative length holds nothing.
  MemoRig inlineRig(recordsrig::InlineMemo({'x'}));
  EXPECT_EQ(inlineRig.Send(-2), Lines({"VarField 0 0 "}));

  // A long-value page whose read fails gives an empty value; the row's page
  // stays in the buffer.
  MemoRig rig(recordsrig::MemoReference(0, 2), {recordsrig::LongValueRow({'a'})});
  rig.h->host->stream().failRead = [&](uint32_t position, uint32_t) { return position == 4096; };
  bool finished = false;
  EXPECT_EQ(rig.Send(10, &finished), Lines({"VarField 0 0 "}));
  EXPECT_TRUE(finished);
  EXPECT_TRUE(rig.RowPageBack());
}

}  // namespace
