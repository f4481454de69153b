// The frames between mdbfilter and the later-layout reader: every message
// reads back as written, and every frame a reader may not trust (cut short,
// with bytes left over, a text past its bound, a form or kind unknown) is
// refused.
#include "reading/later/protocol.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace mdbhost::later;

// Drops the length prefix, since the decoders take only what follows it. The result is a view into
// the frame, so a temporary frame may be passed only where the view is used up within the same
// expression.
std::string_view PayloadOf(const std::string &frame) {
  return std::string_view(frame).substr(kLengthBytes);
}

// The two columns differ in type, size, flags, precision, scale and format, so a decoder that
// swaps fields or columns gives a value the checks notice. The name holds a letter of two bytes in
// UTF-8: 7 characters, 8 bytes.
TableStart SampleTable() {
  TableStart t;
  t.index = 7;
  t.name = "Umsätze";
  t.storedRows = 830;
  t.columns = {{"ID", 4, 4, 0, 0, kColumnFixed | kColumnAutoNumber, ""},
               {"Price", 5, 8, 19, 4, kColumnFixed, "Currency"}};
  return t;
}

TableFacts SampleFacts() {
  TableFacts f;
  f.index = 7;
  f.properties = {{"Description", "Umsätze je Kunde"}};
  // 70000 is more than 65535, so a length kept in 16 bits would come back as 4464. The second
  // column has no properties, and its empty list must still be counted or later columns would
  // shift.
  f.columns = {{{"Required", "yes"}, {"DefaultValue", std::string(70000, '0')}}, {}};
  // One index of each kind, with one key column, two and none. The second key of ByPrice is
  // kNoColumn, which has to keep its place in the list and not be dropped.
  f.indexes = {{"PrimaryKey", IndexKind::kPrimaryKey, kIndexUnique | kIndexRequired, {0}},
               {"ByPrice", IndexKind::kIndex, kIndexIgnoreNulls, {1, kNoColumn}},
               {"CustomersUmsätze", IndexKind::kRelationship, 0, {}}};
  return f;
}

TEST(LaterProtocol, EveryMessageReadsBackAsWritten) {
  OpenRequest open{kProtocolVersion, 3, "windows-1253", kOpenSystemTables | kOpenFacts}, openBack;
  ASSERT_TRUE(DecodeOpen(PayloadOf(EncodeOpen(open)), &openBack));
  EXPECT_EQ(openBack.firstTable, 3u);
  EXPECT_EQ(openBack.textCodePage, "windows-1253");
  EXPECT_EQ(openBack.flags, kOpenSystemTables | kOpenFacts);

  TableFacts facts;
  ASSERT_TRUE(DecodeFacts(PayloadOf(EncodeFacts(SampleFacts())), &facts));
  EXPECT_EQ(facts.index, 7u);
  ASSERT_EQ(facts.properties.size(), 1u);
  EXPECT_EQ(facts.properties[0].value, "Umsätze je Kunde");
  ASSERT_EQ(facts.columns.size(), 2u);
  EXPECT_EQ(facts.columns[0][1].value.size(), 70000u);  // a memo's length, past names' bound
  EXPECT_TRUE(facts.columns[1].empty());
  ASSERT_EQ(facts.indexes.size(), 3u);
  EXPECT_EQ(facts.indexes[0].kind, IndexKind::kPrimaryKey);
  EXPECT_EQ(facts.indexes[0].flags, kIndexUnique | kIndexRequired);
  EXPECT_EQ(facts.indexes[1].columns, (std::vector<uint16_t>{1, kNoColumn}));
  EXPECT_EQ(facts.indexes[2].kind, IndexKind::kRelationship);
  EXPECT_EQ(facts.indexes[2].name, "CustomersUmsätze");

  // Both start at values other than those sent (5 and kValues), so a decoder that answers true
  // without filling them in fails the checks below.
  uint32_t table = 0;
  RowsWanted wanted = RowsWanted::kNone;
  ASSERT_TRUE(DecodeRows(PayloadOf(EncodeRows(5, RowsWanted::kValues)), &table, &wanted));
  EXPECT_EQ(table, 5u);
  EXPECT_EQ(wanted, RowsWanted::kValues);
  // The variable still holds 5 from the message before; only a real decode turns it into 9.
  ASSERT_TRUE(DecodeStop(PayloadOf(EncodeStop(9)), &table));
  EXPECT_EQ(table, 9u);

  Hello hello{kProtocolVersion, 1, 4096, 1252, "", "1.0.0"}, helloBack;
  ASSERT_TRUE(DecodeHello(PayloadOf(EncodeHello(hello)), &helloBack));
  EXPECT_EQ(helloBack.format, 1u);
  EXPECT_EQ(helloBack.pageSize, 4096u);
  EXPECT_EQ(helloBack.codePage, 1252);
  EXPECT_EQ(helloBack.library, "1.0.0");

  TableStart back;
  ASSERT_TRUE(DecodeTable(PayloadOf(EncodeTable(SampleTable())), &back));
  EXPECT_EQ(back.index, 7u);
  EXPECT_EQ(back.name, "Umsätze");
  EXPECT_EQ(back.storedRows, 830u);
  ASSERT_EQ(back.columns.size(), 2u);
  EXPECT_EQ(back.columns[1].name, "Price");
  EXPECT_EQ(back.columns[1].type, 5);
  EXPECT_EQ(back.columns[1].precision, 19);
  EXPECT_EQ(back.columns[1].scale, 4);
  EXPECT_EQ(back.columns[1].format, "Currency");
  EXPECT_EQ(back.columns[0].flags, kColumnFixed | kColumnAutoNumber);

  // The row count needs 41 bits: cut to 32 it would come back as 0.
  TableEnd end{7, 1ull << 40, TableEnding::kGaveUp, "why"}, endBack;
  ASSERT_TRUE(DecodeTableEnd(PayloadOf(EncodeTableEnd(end)), &endBack));
  EXPECT_EQ(endBack.rows, 1ull << 40);
  EXPECT_EQ(endBack.ending, TableEnding::kGaveUp);
  EXPECT_EQ(endBack.reason, "why");

  Failure failure{FailureKind::kNoCatalog, "no"}, failureBack;
  ASSERT_TRUE(DecodeFailure(PayloadOf(EncodeFailure(failure)), &failureBack));
  EXPECT_EQ(failureBack.kind, FailureKind::kNoCatalog);
}

TEST(LaterProtocol, RowValuesKeepTheirFormsAndBytes) {
  RowWriter w;
  w.Null();
  // Past 2^53, and not a number a double can hold exactly, so an integer that passed through a
  // double on its way would come back changed.
  w.Integer(-922337203685477580);
  // Minus one eighth is exact in binary, which lets the check below compare for plain equality.
  w.Real(-0.125);
  // The length is given because a string built from the literal alone would end at the zero byte,
  // leaving one byte of the three.
  w.Bytes(std::string("a\0b", 3));
  w.Bytes("");
  const std::string frame = w.Finish();
  std::vector<WireValue> values;
  ASSERT_TRUE(DecodeRow(PayloadOf(frame), 5, &values));
  EXPECT_EQ(values[0].form, ValueForm::kNull);
  EXPECT_EQ(values[1].integer, -922337203685477580);
  EXPECT_EQ(values[2].real, -0.125);
  EXPECT_EQ(values[3].bytes, std::string("a\0b", 3));
  // An empty value stays a value of bytes and must not turn into a null, which has a form of its
  // own.
  EXPECT_EQ(values[4].form, ValueForm::kBytes);
  EXPECT_TRUE(values[4].bytes.empty());
  // The count is the table's: one more or one less is malformed.
  EXPECT_FALSE(DecodeRow(PayloadOf(frame), 4, &values));
  EXPECT_FALSE(DecodeRow(PayloadOf(frame), 6, &values));
}

// Each decoder against its own message: every shorter prefix and the whole
// with a byte more are refused.
TEST(LaterProtocol, CutAndOverlongMessagesAreRefused) {
  std::vector<WireValue> values;
  TableStart table;
  Hello hello;
  TableEnd end;
  TableFailed failed;
  Failure failure;
  OpenRequest open;
  TableFacts facts;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  RowsWanted wanted;
  // Two values, matching the count of 2 that the row case below hands to DecodeRow; the message is
  // decoded against a count from its caller.
  RowWriter row;
  row.Integer(1);
  row.Bytes("xyz");
  // The decoders take different outputs, so each is wrapped in a function of the payload alone.
  // The wrappers write to the variables above by reference; what they leave there is not looked
  // at.
  struct Case {
    const char *name;
    std::string frame;
    std::function<bool(std::string_view)> decode;
  };
  const Case cases[] = {
      {"open", EncodeOpen({1, 2, "cp", kOpenFacts}),
       [&](std::string_view p) { return DecodeOpen(p, &open); }},
      {"facts", EncodeFacts(SampleFacts()),
       [&](std::string_view p) { return DecodeFacts(p, &facts); }},
      {"rows", EncodeRows(1, RowsWanted::kCount),
       [&](std::string_view p) { return DecodeRows(p, &u32, &wanted); }},
      {"hello", EncodeHello({1, 0, 2048, 1252, "CP1252", "1.0.0"}),
       [&](std::string_view p) { return DecodeHello(p, &hello); }},
      {"table", EncodeTable(SampleTable()),
       [&](std::string_view p) { return DecodeTable(p, &table); }},
      {"row", row.Finish(), [&](std::string_view p) { return DecodeRow(p, 2, &values); }},
      {"progress", EncodeProgress(5), [&](std::string_view p) { return DecodeProgress(p, &u64); }},
      {"end of table", EncodeTableEnd({1, 2, TableEnding::kWhole, "r"}),
       [&](std::string_view p) { return DecodeTableEnd(p, &end); }},
      {"failed table", EncodeTableFailed({1, "n", "r"}),
       [&](std::string_view p) { return DecodeTableFailed(p, &failed); }},
      {"end", EncodeEnd(3), [&](std::string_view p) { return DecodeEnd(p, &u32); }},
      {"failure", EncodeFailure({FailureKind::kCannotOpen, "t"}),
       [&](std::string_view p) { return DecodeFailure(p, &failure); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string payload(PayloadOf(c.frame));
    // The whole message has to pass first, otherwise a decoder that refuses everything would
    // satisfy the checks that follow.
    EXPECT_TRUE(c.decode(payload));
    // Starts at 0, so the empty payload is tried too. The sample facts hold a value of 70000
    // bytes, so that case alone decodes more than 70000 prefixes; a larger sample makes this loop
    // much slower.
    for (size_t n = 0; n < payload.size(); ++n) {
      EXPECT_FALSE(c.decode(std::string_view(payload).substr(0, n))) << "cut to " << n;
    }
    EXPECT_FALSE(c.decode(payload + '\0'));
  }
}

TEST(LaterProtocol, ValuesAndNamesPastTheirBoundsAreRefused) {
  std::vector<WireValue> values;
  TableStart table;
  uint32_t u32;
  RowsWanted wanted;
  // A form unknown.
  EXPECT_FALSE(DecodeRow(PayloadOf(FrameWriter(Message::kRow).U8(4).Finish()), 1, &values));
  // A value longer than any value may be (the length alone says so).
  EXPECT_FALSE(DecodeRow(PayloadOf(FrameWriter(Message::kRow).U8(3).U32(kMaxValue + 1).Finish()), 1,
                         &values));
  // A name past the bound of texts.
  TableStart longName = SampleTable();
  // The rest of the table stays valid, so the name alone causes the refusal. The encoder has to
  // write it at full length for this to work: the bound is tested on the decoding side.
  longName.name.assign(kMaxText + 1, 'n');
  EXPECT_FALSE(DecodeTable(PayloadOf(EncodeTable(longName)), &table));
  // More columns than a table has.
  EXPECT_FALSE(DecodeTable(
      PayloadOf(FrameWriter(Message::kTable).U32(0).Text("t").U32(0).U16(kMaxColumns + 1).Finish()),
      &table));
  // A number past its enumeration, and a message of another kind.
  EXPECT_FALSE(
      DecodeRows(PayloadOf(FrameWriter(Message::kRows).U32(1).U8(3).Finish()), &u32, &wanted));
  // Stop and End each decode into a single number, so DecodeStop has to look at the kind of the
  // message and not just its size.
  EXPECT_FALSE(DecodeStop(PayloadOf(EncodeEnd(1)), &u32));
  // Something asked for that the reader does not know.
  OpenRequest open;
  // Unknown flag bits are refused, not ignored.
  EXPECT_FALSE(DecodeOpen(PayloadOf(EncodeOpen({kProtocolVersion, 0, "", 4})), &open));
  // An index of a kind unknown, or of more key columns than an index has;
  // more properties, columns or indexes than a table has.
  TableFacts facts;
  // Each call starts from a fresh valid sample and makes one change, so a refusal can come only
  // from that change. True means the decoder refused.
  auto refused = [&facts](const std::function<void(TableFacts &)> &change) {
    TableFacts f = SampleFacts();
    change(f);
    return !DecodeFacts(PayloadOf(EncodeFacts(f)), &facts);
  };
  EXPECT_TRUE(refused([](TableFacts &f) { f.indexes[0].kind = static_cast<IndexKind>(3); }));
  EXPECT_TRUE(refused([](TableFacts &f) { f.indexes[0].columns.assign(kMaxIndexKeys + 1, 0); }));
  // Exactly the bound is still accepted, which pins the limit against being off by one. The keys
  // all name column 0, so repeated columns are no ground for refusal here.
  EXPECT_FALSE(refused([](TableFacts &f) { f.indexes[0].columns.assign(kMaxIndexKeys, 0); }));
  // The added entries are empty, so it is their number that goes past the bound, not their
  // content.
  EXPECT_TRUE(refused([](TableFacts &f) { f.properties.resize(kMaxProperties + 1); }));
  EXPECT_TRUE(refused([](TableFacts &f) { f.columns.resize(kMaxColumns + 1); }));
  EXPECT_TRUE(refused([](TableFacts &f) { f.indexes.resize(kMaxIndexes + 1); }));
  EXPECT_TRUE(refused([](TableFacts &f) { f.indexes[1].name.assign(kMaxText + 1, 'x'); }));
}

TEST(LaterProtocol, FramesAreCutAsTheyArriveInAnyPieces) {
  const std::string stream = EncodeProgress(1) + EncodeEnd(2) + EncodeProgress(3);
  FrameBuffer buffer;
  // Owned copies, so the payloads stay valid while the buffer goes on taking bytes.
  std::vector<std::string> taken;
  for (char c : stream) {
    // One byte at a time is the hardest split: each length prefix and payload arrives in parts.
    // The byte lives in the loop variable, so the buffer has to copy it.
    buffer.Append(&c, 1);
    std::string_view payload;
    while (buffer.Take(&payload) == FrameBuffer::Next::kFrame) taken.emplace_back(payload);
  }
  ASSERT_EQ(taken.size(), 3u);
  uint32_t tables = 0;
  EXPECT_TRUE(DecodeEnd(taken[1], &tables));
  EXPECT_EQ(tables, 2u);
  // Nothing may remain once the third frame is taken; a leftover byte would be read as the start
  // of the next length.
  EXPECT_EQ(buffer.pending(), 0u);
}

TEST(LaterProtocol, FrameLengthsOfNothingOrTooMuchAreMalformed) {
  // Zero, one past the bound, and the largest 32-bit number. Adding 4 prefix bytes to the last in
  // 32 bits would wrap to 3 and look like a short frame.
  for (uint32_t length : {0u, kMaxFrame + 1, 0xFFFFFFFFu}) {
    FrameBuffer buffer;
    // The length is written lowest byte first.
    const char bytes[4] = {
        static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
        static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24)};
    // Only the prefix is given, so the refusal must come from the length itself, before any
    // payload is waited for or stored.
    buffer.Append(bytes, 4);
    std::string_view payload;
    EXPECT_EQ(buffer.Take(&payload), FrameBuffer::Next::kMalformed) << length;
  }
  FrameBuffer most;
  const char largest[4] = {
      static_cast<char>(kMaxFrame & 0xFF), static_cast<char>((kMaxFrame >> 8) & 0xFF),
      static_cast<char>((kMaxFrame >> 16) & 0xFF), static_cast<char>(kMaxFrame >> 24)};
  most.Append(largest, 4);
  std::string_view payload;
  // The bound itself is a legal length, so the buffer asks for the payload that has not come yet.
  EXPECT_EQ(most.Take(&payload), FrameBuffer::Next::kNeedMore);
}

}  // namespace
