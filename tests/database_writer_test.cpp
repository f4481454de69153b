// The fixture writer, checked against an independent reading of the files
// it writes: the reading below follows the file format from the page
// envelope up (catalog chains, rows and their trailers, display properties
// of both variants, data chains, memos, forwarded rows) without using the
// writer's code, and notes every rule of the format a written file breaks.
// The shared conformance databases, read the same way, show that the
// writer lays out what the project's reference files hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/database_writer.h"
#include "fixture/description.h"
#include "fixture/row_image.h"
#include "test_host.h"

namespace {

using fixture::Bytes;

// ---- The independent reading ------------------------------------------------

std::string Hex(const Bytes &b) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    // The high four bits come first, so the byte 0xE8 gives "e8" and a little-endian word appears
    // with its low byte in front: 1000 as a 32-bit value is "e8030000".
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

// The file's bytes, read with every position checked.
struct File {
  // A reference, not a copy: the image has to outlive the File that reads it.
  const Bytes &bytes;
  // Whole pages only: bytes behind the last full 2048 belong to no page, and U8 refuses them.
  int Pages() const { return static_cast<int>(bytes.size() / 2048); }
  // Every other reader here ends in this one, so the bounds are tested in one place. A page or
  // position outside the file throws, and Decode turns that into an "unreadable" problem rather
  // than reading foreign memory.
  int U8(int page, int pos) const {
    if (page < 0 || page >= Pages() || pos < 0 || pos >= 2048) {
      throw std::out_of_range("byte " + std::to_string(pos) + " of page " + std::to_string(page));
    }
    return bytes[static_cast<size_t>(page) * 2048 + static_cast<size_t>(pos)];
  }
  // Low byte first. A word cannot run on into the next page: at position 2047 the second byte
  // would be 2048, and U8 throws.
  int U16(int page, int pos) const { return U8(page, pos) | (U8(page, pos + 1) << 8); }
  int Kind(int page) const { return U16(page, 0); }
  int RowCount(int page) const { return U16(page, 8); }
  // 0 ends a chain. A definition page uses the same word for the first page of its rows, which is
  // why the catalogs are reached through Next(3) and Next(4) and a table's data through Next of
  // its definition page.
  int Next(int page) const { return U16(page, 12); }
  // The row table starts at byte 20 with two bytes for each entry, so entry 3 stands at 26. The
  // low twelve bits are the row's position in the page and the high four are its flags; callers
  // take them apart with 0x0FFF and 0xF000.
  int Entry(int page, int i) const { return U16(page, 20 + 2 * i); }
  // A length of 0 or less gives no bytes. A slice that leaves the page throws as a whole, so a
  // caller never gets a shortened one.
  Bytes Slice(int page, int pos, int n) const {
    Bytes out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(U8(page, pos + i)));
    return out;
  }
  // The pages of a chain, bounded by the file.
  std::vector<int> Chain(int first) const {
    // A chain that leads back into itself would never reach 0, so the walk stops once it holds
    // more pages than the file has. A page number outside the file is still added, and the read of
    // its next link then throws.
    std::vector<int> pages;
    for (int p = first; p != 0 && static_cast<int>(pages.size()) <= Pages(); p = Next(p)) {
      pages.push_back(p);
    }
    return pages;
  }
};

// One row in the common layout: its values found from the trailer.
struct Row {
  // The place of the row in the file and the counts taken from its header and trailer. The length
  // covers header, data and trailer; jumps is the number of bytes between the count byte and the
  // mask, which ReadRow finds out by searching.
  int page = 0, start = 0, length = 0, columns = 0, count = 0, maskBytes = 0, jumps = 0;
  std::vector<int> starts;  // value i at starts[i - 1], the end of the data last

  // Values count from 1 up to the row's count, and the caller keeps i in that range. The
  // difference of two neighbouring starts is the length, so an empty value shows as two equal
  // starts.
  Bytes Value(const File &f, int i) const {
    return f.Slice(page, start + starts[i - 1], starts[i] - starts[i - 1]);
  }
  // The mask is stored backwards from the row's end: bits 0 to 7 in the last byte, 8 to 15 in the
  // one before. Bit 10 is thus bit 2 of the last byte but one. A bit beyond the mask reads as
  // clear, which is how a row written with fewer columns shows nulls for the later ones.
  bool Bit(const File &f, int bit) const {
    if (bit / 8 >= maskBytes) return false;
    return (f.U8(page, start + length - 1 - bit / 8) >> (bit % 8) & 1) != 0;
  }
};

// Broken rules are gathered here and the reading goes on, so one run can report several. Only what
// makes further reading impossible is thrown instead.
struct Reading {
  std::vector<std::string> problems;
  void Problem(const std::string &what) { problems.push_back(what); }
};

// Reads the row at `start` and checks its trailer: the count byte is the
// first byte above the mask that equals K, the end-of-data entry stands at
// the end of the data, the jump bytes are as many as the boundaries the
// data cross (one fewer when the last value alone crosses the last one),
// the one next to the mask is 0 exactly when the data begin at 256 or
// beyond, and the reader's rule for the high bytes finds every value.
Row ReadRow(const File &f, int page, int start, Reading &r) {
  Row row;
  row.page = page;
  row.start = start;
  row.length = f.U16(page, start);
  row.columns = f.U8(page, start + 2);
  row.count = f.U8(page, start + 3);
  // One bit for each column, rounded up to bytes: 8 columns need one byte, 9 need two, and a row
  // of no columns has no mask.
  row.maskBytes = row.columns == 0 ? 0 : (row.columns - 1) / 8 + 1;
  const std::string where = "row at " + std::to_string(page) + ":" + std::to_string(start);
  const int end = start + row.length;
  if (end > 2048) throw std::out_of_range(where + " runs past its page");
  const int k = row.count;
  // From the row's end towards its start the trailer holds the mask, the jump bytes, the count
  // byte, then the low byte of each value's start and last that of the data's end. The search
  // starts right below the mask, and each byte that differs from K counts as a jump byte.
  int countPos = end - row.maskBytes - 1;
  while (f.U8(page, countPos) != k) {
    --countPos;
    ++row.jumps;
    // The header's own count byte at start + 3 equals K by definition, so without this limit the
    // search would accept it and take the whole row for jump bytes.
    if (countPos <= start + 3) throw std::out_of_range(where + ": no count byte");
  }
  // Index 0 stays unused so that low[i] belongs to value i; low[K + 1] is the end-of-data entry,
  // which lies deepest in the trailer.
  std::vector<int> low(static_cast<size_t>(k) + 2);
  for (int i = 1; i <= k + 1; ++i) low[static_cast<size_t>(i)] = f.U8(page, countPos - i);
  const int dataEnd = countPos - k - 1 - start;
  if ((dataEnd & 0xFF) != low[static_cast<size_t>(k) + 1]) r.Problem(where + ": end-of-data entry");
  // Each value is shorter than 256 bytes, so each start is the nearest
  // position at or below the next one with its low byte.
  row.starts.assign(static_cast<size_t>(k) + 1, dataEnd);
  // Worked from the back, because the data's end is known in full. With the next start at 261 and
  // a low byte of 246, the distance is (5 - 246) & 0xFF = 15, and the value starts at 246.
  for (int i = k; i >= 1; --i) {
    const int next = row.starts[static_cast<size_t>(i)];
    row.starts[static_cast<size_t>(i) - 1] =
        next - (((next & 0xFF) - low[static_cast<size_t>(i)]) & 0xFF);
  }
  // The allowed exception to one jump byte for each boundary. With the last value running from 249
  // to 259, its low byte 249 is above the end's low byte 3 and it starts below 256, so a trailer
  // without a jump byte is accepted though the data cross 256 once.
  const bool lastCrosses = k > 0 && (low[static_cast<size_t>(k)] > (dataEnd & 0xFF)) &&
                           row.starts[static_cast<size_t>(k) - 1] < (dataEnd & ~0xFF);
  const int boundaries = dataEnd >> 8;
  if (row.jumps != boundaries && !(lastCrosses && row.jumps == boundaries - 1)) {
    r.Problem(where + ": " + std::to_string(row.jumps) + " jump bytes for data ending at " +
              std::to_string(dataEnd));
  }
  // With no jump bytes this position holds the count byte itself, which is why the test below asks
  // for at least one jump byte before it judges the value.
  const int belowMask = f.U8(page, end - row.maskBytes - 1);
  if (row.jumps > 0 && k > 0 && (belowMask == 0) != (row.starts[0] >= 256)) {
    r.Problem(where + ": jump byte next to the mask");
  }
  int high = belowMask == 0 ? 1 : 0;
  // The forward way to the same starts, compared with the backward one: each time a low byte is
  // smaller than the one before, a boundary was passed. Starts with the low bytes 8, 208, 152 and
  // 96 come out as 8, 208, 408 and 608.
  for (int i = 1; i <= k; ++i) {
    if (i >= 2 && low[static_cast<size_t>(i)] < low[static_cast<size_t>(i) - 1]) ++high;
    if (low[static_cast<size_t>(i)] + 256 * high != row.starts[static_cast<size_t>(i) - 1]) {
      r.Problem(where + ": value " + std::to_string(i) + " is not found by its high byte");
    }
  }
  return row;
}

struct Column {
  std::string name;
  // As stored in the column's catalog row, one byte each. The position byte is the low byte of
  // 2001 plus the value's offset, and 2001 ends in 209, so Offset adds 47 and drops the carry: 213
  // + 47 = 260 gives offset 4.
  int type = 0, size = 0, position = 0, slot = 0, number = 0;
  bool Variable() const {
    // A date is stored either way, so its type alone does not decide: a slot of 128 or above
    // places it among the variable values. For these the slot counts down from 255, so slot 255 is
    // value 1 and slot 254 is value 2.
    return type == 9 || type == 10 || type == 11 || type == 12 || (type == 8 && slot >= 128);
  }
  // A Yes/No has no value bytes: its value is its null bit.
  int Offset() const { return type == 1 ? -1 : Variable() ? slot : (position + 47) & 0xFF; }
};

struct Table {
  std::string name;
  int type = 0, definition = 0, firstData = 0;
  // -1 means that the catalog row held no property reference; ReadNewerProperties then leaves the
  // table as it is.
  int propertyRow = -1, propertyPage = -1;
  std::vector<Column> columns;
  std::string older;                         // the older-variant blocks, one line each
  std::map<int, std::string> olderByColumn;  // what the last block for an entry says
  std::string newer;                         // the newer-variant property value
  std::vector<std::string> rows;
};

struct Decoded {
  bool marker = false;
  std::vector<Table> tables;
  Reading reading;

  // The text that two readings are compared by. Page numbers such as the definition page and the
  // first data page are left out, and so are the problems found, so files that hold the same
  // content in different places give the same text.
  std::string Render() const {
    std::ostringstream s;
    s << "marker " << marker << "\n";
    for (const Table &t : tables) {
      s << "table " << t.name << " type " << t.type << "\n";
      for (const Column &c : t.columns) {
        s << "  column " << c.name << " type " << c.type << " size " << c.size << " offset "
          << c.Offset() << " slot " << c.slot << " number " << c.number << "\n";
      }
      s << t.older << t.newer;
      for (const std::string &row : t.rows) s << "  row " << row << "\n";
    }
    return s.str();
  }
};

// The older variant's blocks, scanned byte by byte as a reader does: the
// value byte of 48, 101 and 107 is examined again as a code.
std::string ScanOlderBlocks(const File &f, const Row &row, int from,
                            std::map<int, std::string> &last) {
  auto at = [&](int i) { return f.U8(row.page, row.start + i); };
  std::ostringstream s;
  int q = from;
  while (at(q) != 255 && at(q) != 220) ++q;
  // 255 introduces a count of blocks; a list that begins with 220 instead is a single block. After
  // the count is taken q still stands on it, so the first block's scan looks at the count byte as
  // a code too.
  int blocks = 1;
  if (at(q) == 255) blocks = at(++q);
  s << "  older blocks " << blocks << "\n";
  for (int b = 0; b < blocks; ++b) {
    // A block that names no column is booked under column 0. The three values start afresh for
    // each block, so nothing carries over from the block before.
    int column = 0;
    std::string decimals = "-", width = "-", format = "-";
    for (;;) {
      const int code = at(q);
      if (code == 220) break;
      if (code == 48) {
        // q moves by one, onto the value byte and not past it. A decimals value of 48 is therefore
        // taken as a further code in the next round, with the byte behind it as its value.
        decimals = std::to_string(at(q + 1));
        q += 1;
      } else if (code == 101) {
        // The cast gives the width its sign back: the bytes ff ff are -1, not 65535.
        width = std::to_string(static_cast<int16_t>(at(q + 1) | at(q + 2) << 8));
        q += 2;
      } else if (code == 107) {
        column = at(q + 1) | at(q + 2) << 8;
        q += 2;
      } else if (code == 115) {
        q += 2;
      } else {
        q += 1;
      }
      // A token list with no 220 before the row's end stops the scan here, with what was found so
      // far and a note in the text, so that two files cut off in the same way still compare equal.
      if (q >= row.length) return s.str() + "  (row ends in a token list)\n";
    }
    while (at(q) != 253 && at(q) != 232) ++q;
    if (at(q) == 232) {
      const int n = at(q + 1);
      // A format text is cut to 19 bytes whatever its stated length. The search for the closing
      // 253 then begins right behind those 19, so the rest of a longer text is passed over byte by
      // byte.
      const int taken = n < 19 ? n : 19;
      Bytes text = f.Slice(row.page, row.start + q + 2, taken);
      format = "\"" + std::string(text.begin(), text.end()) + "\"";
      q += 2 + taken;
      while (at(q) != 253) ++q;
    }
    ++q;
    const std::string values = "decimals " + decimals + " width " + width + " format " + format;
    s << "  block column " << column << " " << values << "\n";
    // A later block for the same column replaces the earlier one, as the map keeps one text for
    // each entry.
    last[column] = values;
  }
  return s.str();
}

// The older variant's property row of a table: the first row after the
// table's row in the catalog chain that has the property row's marks and
// the table's name.
void ReadOlderProperties(const File &f, const std::vector<std::pair<int, int>> &rows, size_t from,
                         Table &t, Reading &r) {
  for (size_t i = from; i < rows.size(); ++i) {
    const int page = rows[i].first, start = rows[i].second;
    // Positions relative to the row. With n as the length of the table's name, the fields behind
    // the name are found at 38 + n and up.
    auto at = [&](int k) { return f.U8(page, start + k); };
    if (at(2) != 9 || at(3) != 10 || at(7) != 16 || at(11) != 16 || at(12) != 8) continue;
    const int n = static_cast<int>(t.name.size());
    if (f.Slice(page, start + 38, n) != Bytes(t.name.begin(), t.name.end())) continue;
    if (at(38 + n) != 3 || at(39 + n) != 1) continue;
    // Only the row's length is read: its values are found by their
    // positions, and one of them may be longer than 255 bytes.
    Row row;
    row.page = page;
    row.start = start;
    row.length = f.U16(page, start);
    // 0x80 at 43 + n, followed by 3, marks blocks that are held in this row. Anything else is read
    // as a reference, with the row number at 44 + n and its page in the two bytes behind.
    if (at(43 + n) == 0x80 && at(44 + n) == 0x03) {
      int q = 45 + n;
      while (at(q) != 220) ++q;
      t.older = "  older inline\n" + ScanOlderBlocks(f, row, q + 1, t.olderByColumn);
      return;
    }
    const int lvRow = at(44 + n), lvPage = at(45 + n) | at(46 + n) << 8;
    // The reference gives an entry of the long-value page's row table, not a position. A missing
    // flag is noted, but the row is read all the same so that its blocks can still be compared.
    const int entry = f.Entry(lvPage, lvRow);
    if ((entry & 0xF000) == 0) r.Problem("long-value property row without flags");
    Row lv;
    lv.page = lvPage;
    lv.start = entry & 0x0FFF;
    lv.length = f.U16(lvPage, lv.start);
    int q = 20;
    while (f.U8(lvPage, lv.start + q) != 152) ++q;
    t.older = "  older long value\n" + ScanOlderBlocks(f, lv, q + 1, t.olderByColumn);
    return;
  }
}

// The newer variant's property value: a stream over a chain of rows, each
// row after the first being row 0 of the next page, its bytes from 10 on.
void ReadNewerProperties(const File &f, Table &t, Reading &r) {
  if (t.propertyPage < 0) return;
  int page = t.propertyPage;
  int start = f.Entry(page, t.propertyRow) & 0x0FFF;
  // The first row's length word states the length of the whole value, this word included, even
  // where the value runs on over other pages. The stream starts with that word, so positions in
  // the stream are positions in the value.
  const int total = f.U16(page, start);
  Bytes stream = f.Slice(page, start, std::min(total, 2048 - start));
  int rows = 1;
  while (static_cast<int>(stream.size()) < total) {
    page = f.Next(page);
    // The page count also bounds a chain whose rows add no bytes, which would otherwise keep this
    // loop going.
    if (page == 0 || ++rows > f.Pages()) throw std::out_of_range("property value chain ends early");
    start = f.Entry(page, 0) & 0x0FFF;
    const int length = f.U16(page, start);
    // Each later row states 10 plus all that is still to come, not just its own share. A value of
    // 100 bytes with 40 on the first page has a second row of length 10 + 60 = 70.
    if (length != 10 + total - static_cast<int>(stream.size())) {
      r.Problem("property row length on page " + std::to_string(page));
    }
    Bytes more = f.Slice(page, start + 10, std::min(length, 2048 - start) - 10);
    stream.insert(stream.end(), more.begin(), more.end());
  }
  // at() throws std::out_of_range as File does, so a word beyond the end of the value ends the
  // reading in the same way as one beyond a page.
  auto u16 = [&](int p) {
    return stream.at(static_cast<size_t>(p)) | stream.at(static_cast<size_t>(p) + 1) << 8;
  };
  auto text = [&](int p, int n) { return std::string(stream.begin() + p, stream.begin() + p + n); };
  std::ostringstream s;
  s << "  newer rows " << rows << " names";
  int p = 20;
  // The names stand one after the other, each a length word and its bytes. The first word of 24 or
  // more is taken as the length of the first block instead, and p is left on it for the loop
  // below.
  while (u16(p) < 24) {
    s << " " << text(p + 2, u16(p));
    p += 2 + u16(p);
  }
  s << "\n";
  while (p < total - 1) {
    const int length = u16(p);
    // The word at 6 covers itself, four more bytes and the column name, so the name is m - 6 bytes
    // long at p + 12 and the entries follow at p + 6 + m. For "ID" m is 8, and the entries start
    // at p + 14.
    const int m = u16(p + 6);
    s << "  newer block \"" << text(p + 12, m - 6) << "\"";
    for (int q = p + 6 + m; q < p + length;) {
      // An entry is its own length, the index of its property name at 4 and the value from 8 on.
      // The index refers to this table's own name list, so the same number can mean different
      // properties in two tables.
      const int n = u16(q);
      s << " [" << static_cast<int>(stream.at(static_cast<size_t>(q) + 4)) << ":"
        << Hex(Bytes(stream.begin() + q + 8, stream.begin() + q + n)) << "]";
      if (n <= 0) throw std::out_of_range("property entry of length 0");
      q += n;
    }
    s << "\n";
    if (length <= 0) throw std::out_of_range("property block of length 0");
    p += length;
  }
  t.newer = s.str();
}

// A memo or OLE value held in long-value rows: the reference names the
// total length, the first part and the stamp; each part names the next.
std::string LongValueText(const File &f, const Table &t, const Bytes &v, Reading &r) {
  // The reference takes 14 bytes: total length, row, 24-bit page, a four-byte stamp and a word
  // that tells whether the value is in one part.
  if (v.size() < 14) {
    r.Problem(t.name + ": short long-value reference");
    return "?";
  }
  const uint32_t total = v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24;
  const Bytes stamp(v.begin() + 8, v.begin() + 12);
  int row = v[4], page = v[5] | v[6] << 8 | v[7] << 16;
  Bytes data;
  int parts = 0;
  // Row and page both 0 end the chain. Row 0 alone does not, as the first row of a page is a valid
  // part.
  while (page != 0 || row != 0) {
    if (++parts > f.Pages()) throw std::out_of_range(t.name + ": long value parts lead back");
    const int entry = f.Entry(page, row);
    const int start = entry & 0x0FFF;
    const int count = f.U16(page, start);
    if ((entry & 0xF000) == 0 || count < 10) r.Problem(t.name + ": long-value row");
    if (count > 2000) r.Problem(t.name + ": long-value part above 2000 bytes");
    // Each part repeats the stamp of the reference, so a link into another value's rows shows up
    // here.
    if (f.Slice(page, start + 6, 4) != stamp) r.Problem(t.name + ": long-value stamp");
    const Bytes part = f.Slice(page, start + 10, count - 10);
    data.insert(data.end(), part.begin(), part.end());
    row = f.U8(page, start + 2);
    page = f.U8(page, start + 3) | f.U8(page, start + 4) << 8 | f.U8(page, start + 5) << 16;
  }
  if (data.size() != total) r.Problem(t.name + ": long value's total length");
  // The word is 1 for a value in a single part and 0 otherwise; the stamp's first byte, 0x40 only
  // with several parts, has to tell the same story.
  if ((v[12] | v[13] << 8) != (parts == 1 ? 1 : 0)) r.Problem(t.name + ": one-part word");
  if ((stamp[0] == 0x40) != (parts > 1)) r.Problem(t.name + ": stamp's several-parts mark");
  return "lv(" + Hex(data) + ")";
}

std::string ValueText(const File &f, const Table &t, const Column &c, const Row &row, Reading &r) {
  // A Yes/No keeps its value in the mask, so there is no null to report: a clear bit is "no", and
  // so is every one in a row of no columns.
  if (c.type == 1) return row.columns == 0 ? "no" : (row.Bit(f, c.slot) ? "yes" : "no");
  if (c.Variable()) {
    const int i = 256 - c.slot;
    // The row was stored with fewer variable values than the table now has. This is kept apart
    // from an empty value, which the row does hold.
    if (i > row.count) return "absent";
    Bytes v = row.Value(f, i);
    if (c.type != 11 && c.type != 12) return Hex(v);
    // A memo field of no bytes gives the same text as an inline memo with nothing behind its
    // header, so a null and an empty memo look alike here; a test that must tell them apart looks
    // at the mask.
    if (v.empty()) return "memo()";
    if (v.size() >= 4 && v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0x80) {
      return "memo(" + Hex(Bytes(v.begin() + 4, v.end())) + ")";
    }
    return LongValueText(f, t, v, r);
  }
  if (c.type >= 2 && c.type <= 8) {
    // A fixed value's bytes are in the row even when it is null, so the mask decides before they
    // are read.
    if (!row.Bit(f, c.slot)) return "null";
    return Hex(f.Slice(row.page, row.start + c.Offset(), c.size));
  }
  return "-";
}

Decoded Decode(const Bytes &bytes) {
  File f{bytes};
  Decoded d;
  Reading &r = d.reading;
  try {
    // The marker row: page 23 and the pages chained from it.
    if (f.Pages() > 23 && f.RowCount(23) >= 1 && f.RowCount(23) <= 256) {
      // The marker may stand on any page of this chain. The loop above requires page 23 itself to
      // have between 1 and 256 rows before the chain is followed.
      for (int page : f.Chain(23)) {
        for (int i = 0; i < f.RowCount(page); ++i) {
          const int e = f.Entry(page, i);
          const int s = e & 0x0FFF;
          // The last byte compared is at s + 58, so a row too near the page's end is passed over
          // instead of throwing, which would end the whole reading.
          if ((e & 0xF000) == 0 || s + 58 >= 2048) continue;
          if (f.Slice(page, s + 10, 3) == Bytes{'K', 'K', 'D'} &&
              f.Slice(page, s + 22, 3) == Bytes{'A', 'c', 'c'} &&
              f.Slice(page, s + 56, 3) == Bytes{'2', '.', '0'}) {
            d.marker = true;
          }
        }
      }
    }
    // The object catalog: every row with a flag, in chain order.
    std::vector<std::pair<int, int>> catalog;
    // The whole catalog is collected before any table is read, because an older property row is
    // searched for among the rows behind its table's row, which may lie on a later page.
    for (int page : f.Chain(f.Next(3))) {
      for (int i = 0; i < f.RowCount(page); ++i) {
        const int e = f.Entry(page, i);
        if ((e & 0xF000) != 0) catalog.emplace_back(page, e & 0x0FFF);
      }
    }
    for (size_t i = 0; i < catalog.size(); ++i) {
      const int page = catalog[i].first, start = catalog[i].second;
      // Nine columns and a high Id byte of 0 pick out table rows. Property rows, with 16 in that
      // byte, and queries are left out here.
      if (f.U8(page, start + 2) != 9 || f.U8(page, start + 7) != 0) continue;
      Row row = ReadRow(f, page, start, r);
      Table t;
      Bytes name = row.Value(f, 1);
      t.name.assign(name.begin(), name.end());
      t.definition = f.U16(page, start + 4);
      t.type = f.U16(page, start + 8);
      // The property reference: the first value held after a run of empty
      // ones (the name, value 1, is never empty here); a later one wins. A
      // system table's row holds other long values, and no reference.
      const bool system = t.name.rfind("MSys", 0) == 0;
      int reference = 0;
      for (int v = 2; v <= row.count && !system; ++v) {
        // For values such as name, empty, empty, held, the run starts at 2 and stops on 4, which
        // becomes the reference. A run that reaches the end of the row names nothing, and a later
        // run with a held value behind it replaces the earlier find.
        if (!row.Value(f, v).empty()) continue;
        while (v <= row.count && row.Value(f, v).empty()) ++v;
        if (v <= row.count) reference = v;
      }
      if (reference > 0) {
        Bytes ref = row.Value(f, reference);
        // Bytes 4 to 6 are used below: the row number and a two-byte page.
        if (ref.size() < 7)
          r.Problem(t.name + ": short property reference");
        else {
          t.propertyRow = ref[4];
          t.propertyPage = ref[5] | ref[6] << 8;
        }
      }
      if (t.type == 1) {
        // The lowest definition page allowed: the system tables' own start at page 3, those of
        // other tables at page 10.
        if (t.definition < (system ? 3 : 10)) r.Problem(t.name + ": definition page too low");
        if (f.Kind(t.definition) != 2) r.Problem(t.name + ": definition page kind");
        t.firstData = f.Next(t.definition);
        // The search starts at the row behind this one. Both property readers need what was set
        // above: the older one the name, the newer one the reference.
        ReadOlderProperties(f, catalog, i + 1, t, r);
        ReadNewerProperties(f, t, r);
      }
      d.tables.push_back(t);
    }
    // The column catalog: rows keyed by the definition page.
    const std::vector<int> columnPages = f.Chain(f.Next(4));
    // This pass has to run between the other two: it hands each column to tables already listed,
    // and the rows further down can be read only with the columns known.
    for (size_t k = 0; k < columnPages.size(); ++k) {
      const int page = columnPages[k];
      if (f.Kind(page) != 6) r.Problem("column catalog page " + std::to_string(page) + " kind");
      for (int i = 0; i < f.RowCount(page); ++i) {
        const int e = f.Entry(page, i);
        if ((e & 0xF000) == 0) continue;
        const int s = e & 0x0FFF;
        Row row = ReadRow(f, page, s, r);
        Column c;
        // 21 bytes stand before the name and five behind it: the end-of-data entry, the start of
        // value 1, the count and two mask bytes. The next line checks this fixed way of finding
        // the name against the way through the trailer.
        Bytes name = f.Slice(page, s + 21, row.length - 26);
        if (name != row.Value(f, 1)) r.Problem("column name at 21 and as value 1 differ");
        c.name.assign(name.begin(), name.end());
        c.position = f.U8(page, s + 8);
        c.slot = f.U8(page, s + 10);
        c.size = f.U8(page, s + 11);
        c.type = f.U8(page, s + 12);
        c.number = f.U8(page, s + 19);
        // The word at 4 is the definition page of the table that owns the column. Columns are
        // added in catalog order, which is also the order of the values in each row's text.
        for (Table &t : d.tables) {
          if (t.type == 1 && t.definition == f.U16(page, s + 4)) t.columns.push_back(c);
        }
      }
    }
    // The rows of each table, along its data chain.
    for (Table &t : d.tables) {
      if (t.type != 1 || t.firstData == 0) continue;
      for (int page : f.Chain(t.firstData)) {
        if (f.U16(page, 4) != t.definition) r.Problem(t.name + ": data page owner");
        for (int i = 0; i < f.RowCount(page); ++i) {
          const int e = f.Entry(page, i);
          int rowPage = page, start = e & 0x0FFF;
          // A forwarded row leaves three bytes in its old place: the entry number in the new page,
          // then that page. The row itself is read there, but it is listed at the place of the old
          // entry, so the order of rows is kept.
          if ((e & 0xF000) == 0x2000) {
            const int entry = f.U8(page, start);
            rowPage = f.U16(page, start + 1);
            start = f.Entry(rowPage, entry) & 0x0FFF;
          } else if ((e & 0xF000) != 0x1000) {
            // Any other flags, deleted rows among them, give no row. The new place of a forwarded
            // row is likewise skipped when its own page is walked, unless its entry carries
            // 0x1000.
            continue;
          }
          Row row = ReadRow(f, rowPage, start, r);
          std::string line;
          for (size_t c = 0; c < t.columns.size(); ++c) {
            // One blank between values, including empty ones, so a row with two empty values in
            // the middle shows three blanks in a row.
            line += (c > 0 ? " " : "") + ValueText(f, t, t.columns[c], row, r);
          }
          t.rows.push_back(line);
        }
      }
    }
  } catch (const std::out_of_range &e) {
    // What was read before the throw is kept, so a comparison can still show how far two files
    // agree.
    r.Problem(std::string("unreadable: ") + e.what());
  }
  return d;
}

std::string Problems(const Decoded &d) {
  std::string s;
  for (const std::string &p : d.reading.problems) s += p + "\n";
  return s;
}

// The first line where two readings differ, or "" when they agree.
std::string FirstDifference(const std::string &a, const std::string &b) {
  std::istringstream x(a), y(b);
  std::string p, q;
  for (int line = 1;; ++line) {
    // Both streams are advanced before either result is looked at; otherwise the shorter text
    // would throw the two out of step.
    const bool more = static_cast<bool>(std::getline(x, p));
    const bool other = static_cast<bool>(std::getline(y, q));
    if (!more && !other) return "";
    if (!more || !other || p != q) {
      return "line " + std::to_string(line) + ":\n  " + (more ? p : "(end)") + "\n  " +
             (other ? q : "(end)");
    }
  }
}

Decoded DecodeClean(const Bytes &image) {
  Decoded d = Decode(image);
  // An EXPECT, so the caller gets the reading even when problems were found, and its own checks
  // add to the report.
  EXPECT_EQ(Problems(d), "");
  return d;
}

}  // namespace

namespace {

// ---- The shared conformance databases, written again ----------------------
//
// Each description below holds what one of the shared conformance databases
// holds; read back, the written file must show the same tables, columns,
// properties and values. (Where their pages lie, and bytes that no reader
// looks at, may differ.)

fixture::Database FromText(const char *text) {
  return fixture::BuildDatabase(fixture::ParseDescription(text));
}

// Chosen to touch several paths at once: nulls in each column that can show one, text bytes above
// 0x7F, a memo of 130 bytes that needs a second 128-byte chunk, and one memo forced into
// long-value rows.
const char kBasic[] = R"(
table Customers
column ID long width=1440
column Name text 30 width=2000
column Qty integer decimals=0 format="General Number"
column Price currency decimals=2 format=Currency
column Ratio double decimals=3 format=Fixed
column Born date format="Medium Date"
column Active yesno
column Notes memo
row 1 "Ann Smith" 3 12.5 0.25 36526.5 true "first customer"
row 2 Bob -7 -3.75 -1.5 0.5 false null
row 3 null null null null null true ""
row 4 "\xc9lan" 32767 99999.9999 10000000000 45000.25 false "x"*130
row 5 "Zo\xeb" 0 0 0 2.0 true lv"long value memo "*5
)";

fixture::Database Basic(int variant) {
  fixture::DatabaseDef desc = fixture::ParseDescription(kBasic);
  // Set after parsing, so one text serves both variants and the two files differ just in what the
  // variant changes.
  desc.variant = variant;
  return fixture::BuildDatabase(desc);
}

fixture::Database MemoAfterText256() {
  std::string text;
  while (text.size() < 250) text += "abcdefghijklmnopqrstuvwxyz";
  // The loop overshoots to 260 bytes. Cut to 250, and behind 4 header bytes and the 4 of ID, the
  // text runs from 8 to 258, so the memo is the first value to begin beyond 256.
  text.resize(250);
  fixture::DatabaseDef desc;
  desc.tables.push_back(
      {"MT",
       {{"ID", fixture::kLong}, {"T", fixture::kText, 255}, {"M", fixture::kMemo}},
       {{1, text, "MEMO-DATA"}}});
  return fixture::BuildDatabase(desc);
}

fixture::Database NewerPropertyValues() {
  fixture::DatabaseDef desc = fixture::ParseDescription(R"(
variant 2
table P2
column W94 long
column W95 long
column W1440 long
column Wm1 long
column SD date
column DM date
column Pct double
column MD date
column Price currency
column Sec long
row 1 2 3 4 5.0 6.0 7.0 8.0 x"0900000000000000" 10
)");
  // Blocks as a real file may hold them: an entry under another name before
  // the width, a name in other case, and a column the table does not have.
  auto width = [](int16_t w) {
    // Low byte first: 1440 is a0 05 and -1 is ff ff. The 0 is the place of ColumnWidth in the name
    // list, and format() uses 1 for Format.
    return fixture::NewerEntry{0, 3, {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}};
  };
  auto format = [](const std::string &f) {
    return fixture::NewerEntry{1, 10, Bytes(f.begin(), f.end())};
  };
  desc.tables[0].newerBlocks = std::vector<fixture::NewerBlock>{
      {"W94", {width(94)}},
      {"W95", {{2, 3, {0x6c, 0x07}}, width(95)}},
      {"W1440", {width(1440)}},
      {"Wm1", {width(-1)}},
      {"SD", {format("Short Date")}},
      {"DM", {format("dd/mm/yy")}},
      {"Pct", {format("Percent")}},
      {"MD", {format("Medium Date")}},
      {"price", {width(1900), format("Fixed")}},
      {"Sec", {width(1900)}},
      {"Ghost", {width(1900)}},
  };
  return fixture::BuildDatabase(desc);
}

fixture::Database ManyTables() {
  fixture::DatabaseDef desc;
  // Small pages on purpose: with 20 column rows to a page and three columns to a table, some
  // tables have their columns split over two pages.
  desc.catalogRowsPerPage = 7;
  desc.columnRowsPerPage = 20;
  for (int k = 0; k < 40; ++k) {
    const std::string number{char('0' + k / 10), char('0' + k % 10)};
    if (k % 10 == 0) desc.tables.push_back({"MSysObj" + number, {}});
    fixture::TableDef t;
    t.name = "T" + number;
    t.columns = {{"ID", fixture::kLong}, {"Name", fixture::kText, 20}, {"Val", fixture::kDouble}};
    // A width of its own for each table, from 114 up to 4521, so properties given to the wrong
    // table would show.
    t.columns[0].props.width = static_cast<int16_t>(114 + 113 * k);
    t.columns[2].props.decimals = static_cast<uint8_t>(k % 10);
    for (int r = 0; r < 3; ++r) {
      t.rows.push_back(
          {10 * k + r, "n" + std::to_string(k) + "." + std::to_string(r), k + r / 10.0});
    }
    desc.tables.push_back(t);
  }
  return fixture::BuildDatabase(desc);
}

// One row of values, one of zeros and empty values, one of nulls, so each type is seen in all
// three states it can take.
const char kAllTypes[] = R"(
table AllTypes
column YN yesno
column By byte
column In integer
column Lo long
column Cu currency
column Si single
column Do double
column Dt date
column Bi binary 20
column Tx text 20
column Ol ole
column Me memo 100
row true 200 -2 70000 1.5 1.5 -2.25 1.0 x"010203" text OLEDATA memo
row false 0 0 0 0 0 0 x"8dedb5a0f7c6b03e" "" "" "" ""
row false null null null null null null null null null null null
)";

fixture::Database AllTypes(int variant) {
  fixture::DatabaseDef desc = fixture::ParseDescription(kAllTypes);
  desc.variant = variant;
  return fixture::BuildDatabase(desc);
}

// Printable bytes that repeat only after 94: a long value whose parts are
// told apart by their bytes.
std::string Pattern(size_t n, int seed) {
  std::string s;
  // 7 and 94 share no factor, so all 94 characters from 0x21 to 0x7E come up before the pattern
  // repeats. With seed 0 it begins 0x21, 0x28, 0x2F.
  for (size_t k = 0; k < n; ++k) s += static_cast<char>(0x21 + (7 * k + seed) % 94);
  return s;
}

fixture::Database MemoTwoParts() {
  fixture::DatabaseDef desc = fixture::ParseDescription(R"(
table Parts
column ID long
column M memo
column T text 10
)");
  using fixture::MemoStorage;
  using fixture::Value;
  // A long-value row takes at most 1990 bytes of the value, so 2506 bytes become parts of 1990 and
  // 516, while the 40 of the second row stay in one.
  desc.tables[0].rows = {
      {1, Value::Memo(Pattern(2506, 0), MemoStorage::kLongValue), "one"},
      {2, Value::Memo(Pattern(40, 13), MemoStorage::kLongValue), "two"},
      {3, Value::Memo("inline memo", MemoStorage::kInline), "three"},
  };
  return fixture::BuildDatabase(desc);
}

fixture::Database NewerByKkdChain() {
  fixture::DatabaseDef desc = fixture::ParseDescription(R"(
variant 2
marker property-chain
table Dates names=ColumnWidth,Format
column D1 date width=1440 format="Short Date"
column ID long width=1900
column VD date vardate
row 36526.0 1 1.5
row 0.5 2 null
table People names=Description,ColumnWidth,Format
column Name text 40
column Born date
column Score double
column Code text 10
row Ann 20000.0 1.25 A1
row Bob null null null
)");
  auto text = [](int name, const std::string &v) {
    return fixture::NewerEntry{name, 10, Bytes(v.begin(), v.end())};
  };
  // The list of People starts with Description, so here the width is entry 1 and the format entry
  // 2, where the Dates table has them at 0 and 1. A reader that took the numbers as fixed would
  // mix them up.
  desc.tables[1].newerBlocks = std::vector<fixture::NewerBlock>{
      {"", {text(0, "table People")}},    {"Name", {{1, 3, {0xd0, 0x07}}}},
      {"Born", {text(2, "Medium Date")}}, {"Score", {text(2, "Fixed")}},
      {"Code", {text(2, ">")}},
  };
  return fixture::BuildDatabase(desc);
}

fixture::Database OleValues() {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i);
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  bytes += std::string("\r\n\0\xff", 4);
  std::string big;
  // 200 bytes are more than one chunk of 128, and they run from 0 to 199, so control characters
  // that a memo would turn into blanks are among them.
  for (int i = 0; i < 200; ++i) big += static_cast<char>(i);
  fixture::DatabaseDef desc = fixture::ParseDescription(R"(
table Ole
column ID long
column O ole
column M memo
column T text 10
)");
  using fixture::MemoStorage;
  using fixture::Value;
  desc.tables[0].rows = {
      {1, Value::Memo(bytes, MemoStorage::kInline), Value::Memo(bytes, MemoStorage::kInline), "a"},
      {2, Value::Memo(big, MemoStorage::kLongValue), "m", "b"},
      {3, nullptr, nullptr, "c"},
      {4, "", "n", "d"},
  };
  return fixture::BuildDatabase(desc);
}

fixture::Database TextNullAndEmpty() {
  return FromText(R"(
table Texts
column N long
column T text 50
column U text 50
row 1 null x
row 2 "" y
row 3 " " ""
row 4 abc null
row 5 null null
table Fixture
column N long
column A text 10
column B text 10
row 1000 ABC "" ; stored-columns=1 mask=01
row 1000 AB ; columns=2 stored-columns=1 mask=01
row null ABC "" ; stored-columns=1 mask=00
)");
}

// The name is the base of the shared files (.mdb, .trace and .args), and build makes the written
// counterpart. The builder is called inside each test, not when the table is set up.
struct ConformanceCase {
  const char *name;
  std::function<fixture::Database()> build;
};

const ConformanceCase kConformance[] = {
    {"v1_basic", [] { return Basic(1); }},
    {"v2_basic", [] { return Basic(2); }},
    {"v1_all_types", [] { return AllTypes(1); }},
    {"v2_all_types", [] { return AllTypes(2); }},
    {"memo_after_text_256", MemoAfterText256},
    {"v2_props_values", NewerPropertyValues},
    {"many_tables_v1", ManyTables},
    {"memo_lv",
     [] {
       // Lengths around the 128-byte chunk: 128 fills one exactly, 129 leaves a second of one
       // byte, 255 gives 128 and 127, and 300 gives 128, 128 and 44.
       return FromText(R"(
table LV memo=lv
column N long
column M memo
row 0 ""
row 1 "A"
row 2 "B"*128
row 3 "C"*129
row 4 "D"*255
row 5 "p\r\nq"
row 6 "0123456789"*30
table Cut memo=lv
column N long
column M memo 100
row 1 "Z"*150
)");
     }},
    {"memo_inline",
     [] {
       // The field of an inline memo is four bytes longer than its value, so from 252 bytes on it
       // reaches 256 and goes beyond the length that ReadRow's search for starts relies on.
       return FromText(R"(
table Memos memo=inline
column N long
column M memo
row 0 null
row 1 ""
row 2 "a"
row 3 "b"*128
row 4 "c"*129
row 5 "d"*200
row 6 "e"*252
row 7 "f"*255
row 8 "p\r\nq"
table M300 memo=inline
column N long
column M memo
row 1 "0123456789"*30
row 2 "after"
)");
     }},
    {"values_fixed",
     [] {
       // Limits of each width, with W3 as a long of three bytes whose highest value is 16777215.
       // The x values hand over the stored bytes themselves, for patterns that are awkward or
       // impossible to write as a number.
       return FromText(R"(
table Ints
column B byte
column I integer
column L long
column W3 long 3
row 255 -1 -1 16777215
row 0 -32768 -2147483648 0
row 0x7f 0x1234 0x7fffffff 1
table Money
column C currency
row x"1027000000000000"
row x"f0d8ffffffffffff"
row x"0000000001000000"
row x"ffffffffffffffff"
table Floats
column S single
column D double
row 1.5 3.141592653589793
row x"0000807f" x"000000000000f0ff"
row x"0000c07f" x"010000000000f8ff"
row x"00000080" x"0100000000000000"
table Dates
column D date
column D4 date 4
row 0.5 x"01020304"
row 0 x"01020304"
row -1 x"01020304"
row 1e-06 x"01020304"
row x"8cedb5a0f7c6b03e" x"01020304"
row x"0100000000000000" x"01020304"
row x"0000000000000080" x"01020304"
row x"000000000000f07f" x"01020304"
row x"000000000000f87f" x"01020304"
row x"010000000000f0ff" x"01020304"
row 3.141592653589793 x"01020304"
)");
     }},
    {"table_ends",
     [] {
       // Entries that must not count as rows, at the places where a table's end could be
       // misjudged: deleted first and last rows, a last page with nothing but deleted rows, a
       // table with no rows between two others, and flag values other than 0x1000.
       return FromText(R"(
table T1
column ID long
column V text 10
row 0 del0 ; deleted
row 1 a
row 2 b
row 9 zero ; flags=0
row 3 c
row 9 x ; flags=0x3000
row 9 y ; deleted
row 9 z ; flags=0xf000
table T2
column ID long
column V text 10
row 1 p
row 2 q
row 8 r ; deleted new-page
row 9 s ; deleted
table Empty
column ID long
column V text 10
table Full
column ID long
column V text 10
row 1 f1
row 2 f2
)");
     }},
    {"forwarded_rows",
     [] {
       return FromText(R"(
table Fwd
column ID long
column Name text 20
row 1 one
row 2 two ; forwarded
row 3 three
row 4 four ; forwarded new-page
row 5 five
row 6 six ; forwarded
)");
     }},
    {"v2_holes",
     [] {
       // The third number is left out, so the columns are numbered 1, 2 and 4, and a reader cannot
       // take a column's number for its place in the list.
       return FromText(R"(
variant 2
table Holes
column A long width=950
column B long width=1045
column D long number=4 width=1900
row 1 2 4
row 10 20 40
)");
     }},
    {"charset_sjis",
     [] {
       // Bytes on both sides of each range limit: 0x81, 0x9F, 0xE0 and 0xFC open a pair, while
       // 0x80, 0xA0, 0xDF and 0xFD do not. Row 5 ends on a lead byte with nothing to join, and the
       // three 0x81 of row 7 make one pair and one single.
       return FromText(R"(
table DBCS
column N integer
column T text 50
column M memo
row 0 "\x81\x41\x9f\x42" "\x81\x41\x9f\x42"
row 1 "\x80\x41\xa0\x42" "\x80\x41\xa0\x42"
row 2 "\xe0\x41\xfc\x42" "\xe0\x41\xfc\x42"
row 3 "\xdf\x41\xfd\x42" "\xdf\x41\xfd\x42"
row 4 "\x82\xa0\x41" "\x82\xa0\x41"
row 5 "\x41\x81" "\x41\x81"
row 6 "\x81\x09\x43" "\x81\x09\x43"
row 7 "\x81\x81\x81" "\x81\x81\x81"
row 8 "\x81\x00" "\x81\x00"
)");
     }},
    {"only_system_tables",
     [] {
       return FromText(R"(
table MSysObjects
table MSysACEs
table MSysQueries
table MSysRelationships
)");
     }},
    {"bail_colname_41",
     [] {
       return FromText(R"(
table Names41
column ok long
column XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX long
row 1 2
)");
     }},
    {"memo_two_parts", MemoTwoParts},
    {"newer_by_kkd_chain", NewerByKkdChain},
    {"ole_values", OleValues},
    {"text_null_and_empty", TextNullAndEmpty},
};

TEST(FixtureConformance, WritesWhatTheSharedDatabasesHold) {
  if (testhost::SharedDir().empty()) GTEST_SKIP() << "no shared folder";
  for (const ConformanceCase &c : kConformance) {
    SCOPED_TRACE(c.name);
    const Bytes reference =
        testhost::ReadFileBytes(testhost::SharedDir() + "/conformance-next/" + c.name + ".mdb");
    ASSERT_FALSE(reference.empty());
    const fixture::Database written = c.build();
    // The written file comes first in a difference, the reference second. Just the rendered text
    // is compared, not the problems, because some of these databases bend the format's rules on
    // purpose.
    EXPECT_EQ(FirstDifference(Decode(written.image).Render(), Decode(reference).Render()), "");
  }
}

// Trace lines as the conformance traces are compared: on FieldInfo lines
// of dataType 9 the display fields and storage do not count.
testhost::Lines Comparable(testhost::Lines lines) {
  for (std::string &line : lines) {
    const size_t at = line.find(" dataType=9 ");
    // Keeps the line up to and including the 9: the searched text is 12 characters long and its
    // last one, the blank, is dropped. Both sides of a comparison must pass through here.
    if (line.rfind("FieldInfo ", 0) == 0 && at != std::string::npos) line.resize(at + 11);
  }
  return lines;
}

testhost::Lines Trace(const Bytes &file, const testhost::Options &options = {}) {
  testhost::TestHost host(file, options);
  return Comparable(host.RunAll());
}

// Through the filter: a written database gives the trace of the shared
// database it copies. A shared database whose own trace the filter does not
// give yet (its part not built) is passed over.
TEST(FixtureConformance, GivesTheSharedDatabasesTraces) {
  if (testhost::SharedDir().empty()) GTEST_SKIP() << "no shared folder";
  int compared = 0;
  for (const ConformanceCase &c : kConformance) {
    SCOPED_TRACE(c.name);
    const std::string base = testhost::SharedDir() + "/conformance-next/" + c.name;
    const Bytes reference = testhost::ReadFileBytes(base + ".mdb");
    const Bytes traceText = testhost::ReadFileBytes(base + ".trace");
    const testhost::Lines expected =
        Comparable(testhost::SplitLines(std::string(traceText.begin(), traceText.end())));
    const Bytes args = testhost::ReadFileBytes(base + ".args");
    const testhost::Options options =
        testhost::OptionsFromArgs(std::string(args.begin(), args.end()));
    // Judged on the reference file, never on the written one, so a fault of the writer cannot make
    // its own case drop out.
    if (Trace(reference, options) != expected) continue;
    ++compared;
    EXPECT_EQ(Trace(c.build().image, options), expected);
  }
  // A run in which each case was passed over would otherwise count as a success without having
  // compared anything.
  if (compared == 0) GTEST_SKIP() << "the filter gives none of the shared traces yet";
}

}  // namespace

namespace {

// ---- Rows and their trailers --------------------------------------------

// A one-page file holding `row` at the end of the page.
Bytes OnePage(const Bytes &row) {
  Bytes page(2048, 0);
  // Set at the page's end so that a trailer read too far leaves the page and throws. The tests
  // hand the start to ReadRow themselves, so no row table is needed.
  std::copy(row.begin(), row.end(), page.end() - static_cast<std::ptrdiff_t>(row.size()));
  return page;
}

TEST(RowImage, TheExampleRowByteForByte) {
  fixture::RowImage image;
  image.columns = 4;
  image.fixed = {0xE8, 0x03, 0, 0};
  image.variable = {{'A', 'B', 'C', 'D', 'E'}, {}};
  image.present = {0, 1, 2};
  // Length 0x12, 4 columns, 2 values, then the fixed bytes at 4 and ABCDE from 8 to 13. The
  // trailer reads: end 0d, start of value 2 0d, as it is empty, start of value 1 08, the count 02
  // and the mask 07 for columns 0, 1 and 2.
  EXPECT_EQ(Hex(fixture::EncodeRow(image)), "12000402e803000041424344450d0d080207");
}

TEST(RowImage, TrailersLetEveryValueBeFound) {
  struct Case {
    const char *what;
    int fixed;
    std::vector<int> lengths;  // the variable values
    int gap;
    int jumps;       // expected jump bytes
    int nextToMask;  // expected jump byte next to the mask, -1 for none
  };
  // The data begin at 4 + fixed + gap. Where there are values, the byte next to the mask is the
  // number of them that begin below 256: with starts at 8, 208, 408 and 608 it is 2, and with data
  // beginning at 264 it is 0.
  const Case cases[] = {
      {"no variable values", 8, {}, 0, 0, -1},
      {"fixed part past 256, no values", 250, {}, 6, 1, 1},
      {"data end below 256", 4, {5, 0, 7}, 0, 0, -1},
      {"last value alone crosses 256", 240, {5, 10}, 0, 0, -1},
      {"second value begins beyond 256", 250, {10, 5}, 0, 1, 1},
      {"data begin at 264", 250, {5, 5}, 10, 1, 0},
      {"text then memo over 256", 4, {250, 13}, 0, 1, 1},
      {"values crossing 256 and 512", 4, {200, 200, 200, 30}, 0, 2, 2},
      {"empty last value at 512", 4, {250, 250, 4, 0}, 0, 2, 1},
      {"last value ending exactly at 256", 4, {242, 6}, 0, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fixture::RowImage image;
    image.columns = 3;
    image.fixed.assign(static_cast<size_t>(c.fixed), 0x11);
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      image.variable.push_back(
          Bytes(static_cast<size_t>(c.lengths[i]), static_cast<uint8_t>('a' + i)));
    }
    image.gap = c.gap;
    image.present = {0, 2};
    const Bytes row = fixture::EncodeRow(image);
    const Bytes page = OnePage(row);
    File f{page};
    Reading r;
    Row read = ReadRow(f, 0, 2048 - static_cast<int>(row.size()), r);
    EXPECT_EQ(Problems(Decoded{false, {}, r}), "");
    EXPECT_EQ(read.jumps, c.jumps);
    if (c.nextToMask >= 0) {
      // Three columns make a one-byte mask, so the jump byte next to it is the last byte but one.
      EXPECT_EQ(row[row.size() - 2], c.nextToMask);
    }
    ASSERT_EQ(read.count, static_cast<int>(c.lengths.size()));
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      EXPECT_EQ(read.Value(f, static_cast<int>(i) + 1), image.variable[i]) << "value " << i + 1;
    }
    EXPECT_TRUE(read.Bit(f, 0));
    EXPECT_FALSE(read.Bit(f, 1));
    EXPECT_TRUE(read.Bit(f, 2));
  }
}

TEST(RowImage, GivenJumpBytesAndMaskStandAsGiven) {
  fixture::RowImage image;
  image.columns = 2;
  image.fixed.assign(240, 0);
  image.variable = {Bytes(5, 'a'), Bytes(10, 'b')};
  // These lengths need no jump byte, as the same ones in the table above show, so the 7 can only
  // have come from here.
  image.jumps = Bytes{7};
  image.mask = Bytes{0x5A};
  const Bytes row = fixture::EncodeRow(image);
  EXPECT_EQ(row[row.size() - 1], 0x5A);
  EXPECT_EQ(row[row.size() - 2], 7);
  EXPECT_EQ(row[row.size() - 3], 2);  // the count byte
}

// ---- Data rows through whole files ---------------------------------------

std::vector<std::string> RowsOf(const fixture::Database &db, const std::string &table) {
  Decoded d = DecodeClean(db.image);
  for (const Table &t : d.tables) {
    if (t.name == table) return t.rows;
  }
  // Marks the test as failed but returns no rows, so the caller's own comparison fails as well
  // instead of the run breaking off.
  ADD_FAILURE() << "no table " << table;
  return {};
}

TEST(DataRows, VariableValuesAcrossBoundariesInEveryOrder) {
  // Text, memo and a variable date, each order, with values long enough
  // that the data cross row positions 256 and 512.
  const std::string t200(250, 't'), m240(247, 'm');
  // 0 is the text, 1 the memo and 2 the date. The memo's 247 bytes and its header make 251, so
  // each value stays below the 256 that the search for starts needs.
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
  for (const std::vector<int> &order : orders) {
    fixture::TableDef t;
    t.name = "V";
    t.columns.push_back({"ID", fixture::kLong});
    fixture::RowDef row{1};
    std::vector<std::string> expected{"01000000"};
    // What the second row, given just its ID, should show: a missing text or variable date leaves
    // nothing but its separating blank, a missing memo leaves "memo()".
    std::string empty = "02000000";
    for (int which : order) {
      if (which == 0) {
        t.columns.push_back({"T", fixture::kText, 255});
        row.values.push_back(t200);
        expected.push_back(Hex(Bytes(t200.begin(), t200.end())));
        empty += " ";
      } else if (which == 1) {
        t.columns.push_back({"M", fixture::kMemo});
        row.values.push_back(fixture::Value::Memo(m240, fixture::MemoStorage::kInline));
        expected.push_back("memo(" + Hex(Bytes(m240.begin(), m240.end())) + ")");
        empty += " memo()";
      } else {
        fixture::ColumnDef d{"D", fixture::kDateTime};
        d.variableDate = true;
        t.columns.push_back(d);
        row.values.push_back(36526.5);
        expected.push_back("00000000d0d5e140");
        empty += " ";
      }
    }
    t.rows = {row, {2}};
    fixture::DatabaseDef desc;
    desc.tables = {t};
    std::string line;
    for (const std::string &e : expected) line += (line.empty() ? "" : " ") + e;
    SCOPED_TRACE(line.substr(0, 40));
    const std::vector<std::string> rows = RowsOf(fixture::BuildDatabase(desc), "V");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], line);
    EXPECT_EQ(rows[1], empty);
  }
}

TEST(DataRows, NullsAndValuesOfEveryType) {
  fixture::Database db = FromText(R"(
table All
column Y yesno
column B byte
column I integer
column L long
column C currency
column S single
column D double
column T date
column X binary
column Tx text
column O ole
column M memo
row true 255 -2 70000 1.5 0.5 -2.25 1 x"0102" abc "\xff" hello
row false null null null null null null null null null null null
)");
  // In the second row the seven fixed values read "null", while the binary and text values are
  // empty and leave just their blanks, hence the three blanks before the first memo().
  EXPECT_EQ(
      RowsOf(db, "All"),
      (std::vector<std::string>{
          "yes ff feff 70110100 983a000000000000 0000003f 00000000000002c0 000000000000f03f 0102 "
          "616263 memo(ff) memo(68656c6c6f)",
          "no null null null null null null null   memo() memo()"}));
}

TEST(DataRows, MemosInTheRowAndInLongValueRows) {
  fixture::Database db = FromText(R"(
table M
column N long
column Memo memo
row 1 "a"*251
row 2 "b"*252
row 3 in"short"
row 4 lv"short"
row 5 lv""
row 6 ""
row 7 null
)");
  const std::vector<std::string> rows = RowsOf(db, "M");
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].substr(9, 5), "memo(");
  EXPECT_EQ(rows[1].substr(9, 3), "lv(");
  // Nine characters of ID and blank, four for "lv(" and ")", and two digits for each of 252 bytes.
  // The row before shows that 251 bytes still stay inline: with the header they make 255, and one
  // more would make 256.
  EXPECT_EQ(rows[1].size(), 9 + 4 + 2 * 252);
  EXPECT_EQ(rows[2], "03000000 memo(73686f7274)");
  EXPECT_EQ(rows[3], "04000000 lv(73686f7274)");
  EXPECT_EQ(rows[4], "05000000 lv()");
  EXPECT_EQ(rows[5], "06000000 memo()");
  EXPECT_EQ(rows[6], "07000000 memo()");
  // The map names the long-value rows; the reference in the row names its
  // row and page, and its header is not the inline one.
  const fixture::RowLayout &r4 = db.layout.Table("M").rows[3];
  ASSERT_EQ(r4.longValues.size(), 1u);
  EXPECT_EQ(db.U16(r4.longValues[0].page, r4.longValues[0].pos), 15);
  const fixture::RowLayout &r7 = db.layout.Table("M").rows[6];
  EXPECT_TRUE(r7.longValues.empty());
  EXPECT_EQ(db.At(r7.row, r7.row.length - 1), 0x01) << "a null memo clears its bit";
}

TEST(DataRows, LongValuesInPartsOnTheLongValueChain) {
  fixture::Database db = FromText(R"(
table M
column N long
column Memo memo
column O ole
row 1 "abcdefghij"*400 lv"\x01\x02"
)");
  const fixture::RowLayout &r = db.layout.Table("M").rows[0];
  // 4000 bytes: parts of 1990, 1990 and 20 bytes, then the OLE value's one.
  ASSERT_EQ(r.longValues.size(), 4u);
  // The count of a part includes its ten leading bytes, so 1990 bytes give 2000, and the last 20
  // give 30.
  EXPECT_EQ(db.U16(r.longValues[0].page, r.longValues[0].pos), 2000);
  EXPECT_EQ(db.U16(r.longValues[2].page, r.longValues[2].pos), 30);
  for (int k = 0; k < 2; ++k) {
    const fixture::RowPlace &part = r.longValues[static_cast<size_t>(k)];
    const fixture::RowPlace &next = r.longValues[static_cast<size_t>(k) + 1];
    EXPECT_EQ(db.At(part, 2), next.entry);
    EXPECT_EQ(db.U16(part.page, part.pos + 3), next.page);
  }
  EXPECT_EQ(db.U16(r.longValues[2].page, r.longValues[2].pos + 2), 0) << "the last part";
  // Page 2 leads through every long-value page.
  std::vector<int> chain;
  // Stops after 100 pages, so a chain that leads back fails the comparison instead of hanging the
  // test.
  for (int p = db.U16(2, 12); p != 0 && chain.size() < 100; p = db.U16(p, 12)) chain.push_back(p);
  EXPECT_EQ(chain, db.layout.longValuePages);
  std::string all;
  for (int i = 0; i < 400; ++i) all += "abcdefghij";
  EXPECT_EQ(
      RowsOf(db, "M"),
      std::vector<std::string>{"01000000 lv(" + Hex(Bytes(all.begin(), all.end())) + ") lv(0102)"});
}

TEST(DataRows, ChainsForwardedRowsAndEntryFlags) {
  fixture::Database db = FromText(R"(
table F rows-per-page=2
column N long
row 1
row 2 ; forwarded
row 3 ; deleted
row 4 ; flags=0
row 5 ; new-page
row 6 ; forwarded flags=0x3000
row 7
)");
  const fixture::TableLayout &t = db.layout.Table("F");
  EXPECT_EQ(RowsOf(db, "F"),
            (std::vector<std::string>{"01000000", "02000000", "05000000", "07000000"}));
  // Rows 1 and 2, then 3 and 4, then 5 and 6, as new-page opens a page anyway, and 7 alone. The
  // homes of the forwarded rows are not among these entries.
  ASSERT_EQ(t.dataPages.size(), 4u);
  for (size_t i = 0; i + 1 < t.dataPages.size(); ++i)
    EXPECT_EQ(db.U16(t.dataPages[i], 12), t.dataPages[i + 1]);
  EXPECT_EQ(db.U16(t.dataPages.back(), 12), 0);
  EXPECT_EQ(db.U16(t.definitionPage, 12), t.dataPages.front());
  // The definition page counts all seven rows written, although just four of them are read.
  EXPECT_EQ(db.U16(t.definitionPage, 16), 7);
  // The forwarded row's entry holds its row number and page.
  const fixture::RowLayout &fwd = t.rows[1];
  EXPECT_EQ(db.U16(fwd.entry.page, 20 + 2 * fwd.entry.entry) & 0xF000, 0x2000);
  EXPECT_EQ(db.At(fwd.entry.page, fwd.entry.pos), fwd.row.entry);
  EXPECT_EQ(db.U16(fwd.entry.page, fwd.entry.pos + 1), fwd.row.page);
  EXPECT_EQ(db.U16(t.rows[2].entry.page, 20 + 2 * t.rows[2].entry.entry) & 0xF000,
            fixture::kFlagDeleted);
  EXPECT_EQ(t.rows[4].entry.entry, 0) << "new-page";
}

TEST(DataRows, EmptyTables) {
  fixture::Database db = FromText(R"(
table WithPage
column N long
table NoPage no-data-page
column N long
)");
  const fixture::TableLayout &a = db.layout.Table("WithPage");
  ASSERT_EQ(a.dataPages.size(), 1u);
  EXPECT_EQ(db.U16(a.dataPages[0], 8), 0);
  EXPECT_EQ(db.U16(a.definitionPage, 12), a.dataPages[0]);
  EXPECT_EQ(db.U16(db.layout.Table("NoPage").definitionPage, 12), 0);
}

TEST(DataRows, RowsWrittenWithFewerColumns) {
  fixture::Database db = FromText(R"(
table Old
column N long
column A text
column B long
column C text
row 1 x 2 y ; columns=2
row 3 x 4 y ; columns=2 stored-columns=0
)");
  const std::vector<std::string> rows = RowsOf(db, "Old");
  // Two stored columns leave no mask bit for B, so it is null, and no second variable value for C,
  // so it is absent. With stored-columns=0 the bit of N is clear too, while the text is still
  // found through the trailer.
  EXPECT_EQ(rows, (std::vector<std::string>{"01000000 78 null absent", "null 78 null absent"}));
  const fixture::RowLayout &r = db.layout.Table("Old").rows[0];
  EXPECT_EQ(db.At(r.row, 2), 2);
  EXPECT_EQ(db.At(r.row, 3), 1);
}

TEST(DataRows, GeneratedRowsFillLargeTables) {
  fixture::DatabaseDef desc = fixture::ParseDescription(R"(
table Big
column ID long
column Name text 40
column Amount currency
column When date
column Notes memo
fill 3000
)");
  fixture::Database db = fixture::BuildDatabase(desc);
  const std::vector<std::string> rows = RowsOf(db, "Big");
  ASSERT_EQ(rows.size(), 3000u);
  // The last ID is 2999, stored as b7 0b 00 00, so generated IDs count from 0.
  EXPECT_EQ(rows[2999].substr(0, 8), "b70b0000");
  EXPECT_GT(db.layout.Table("Big").dataPages.size(), 50u);
  EXPECT_FALSE(db.layout.longValuePages.empty()) << "long memos go to long-value rows";
}

// ---- Catalogs ---------------------------------------------------------------

TEST(Catalogs, RowsAsTheCatalogWalkReadsThem) {
  fixture::DatabaseDef desc = fixture::ParseDescription(R"(
system-tables
table "A twenty-byte name.."
column N long
table Query type=5
)");
  fixture::Database db = fixture::BuildDatabase(desc);
  // Pages 3 and 4 are the definition pages of MSysObjects and MSysColumns,
  // whose rows are the two catalogs.
  EXPECT_EQ(db.U16(3, 12), db.layout.objectCatalogPages.front());
  EXPECT_EQ(db.U16(4, 12), db.layout.columnCatalogPages.front());
  const char *system[] = {"MSysObjects", "MSysColumns", "MSysIndexes",
                          "MSysACEs",    "MSysQueries", "MSysRelationships"};
  // Six system tables and the two of the description. The six must come first, since their
  // definition pages are tested below as 3 to 8 in this order.
  ASSERT_EQ(db.layout.tables.size(), 8u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(db.layout.tables[static_cast<size_t>(i)].name, system[i]);
    EXPECT_EQ(db.layout.tables[static_cast<size_t>(i)].definitionPage, 3 + i);
  }
  for (const fixture::TableLayout &t : db.layout.tables) {
    SCOPED_TRACE(t.name);
    const fixture::RowPlace &c = t.catalogRow;
    // The row's end. Nine columns take two mask bytes, so the count is at E - 3 and the entries of
    // values 1 and 2 lie right below it, at E - 4 and E - 5.
    const int e = c.pos + db.U16(c.page, c.pos);
    EXPECT_EQ(db.At(c.page, c.pos + 2), 9);
    // The Id's high byte is 0 for a table only; the parent is the Tables
    // container (0x0F000001) for both; the type at 12.
    const bool table = t.name != "Query";
    EXPECT_EQ(db.At(c.page, c.pos + 7), table ? 0 : 0x10);
    EXPECT_EQ(db.At(c.page, c.pos + 8), 1);
    EXPECT_EQ(db.U16(c.page, c.pos + 12), table ? 1 : 5);
    if (table && t.name.rfind("MSys", 0) != 0) {
      EXPECT_GE(db.U16(c.page, c.pos + 4), 10);
    }
    // The name: from entry 1 (at E - 4) to entry 2 (at E - 5).
    const int a = db.At(c.page, e - 4), b = db.At(c.page, e - 5);
    EXPECT_EQ(std::string(db.image.begin() + static_cast<std::ptrdiff_t>(c.FileOffset()) + a,
                          db.image.begin() + static_cast<std::ptrdiff_t>(c.FileOffset()) + b),
              t.name);
  }
}

// The engine's tables have the columns of the real files, each with the
// handle (column row bytes 8..11) those files give it.
TEST(Catalogs, SystemTablesHaveTheRealFilesHandles) {
  const struct {
    const char *table;
    // From the low end up: the position word, the slot and the size. 0x040007d5 is position 2005,
    // so offset 4, in slot 0 with 4 bytes; 0xffff07d0 is position 2000, the first variable value.
    std::vector<uint32_t> handles;
  } cases[] = {
      {"MSysObjects", {0x040007d5, 0x040107d9, 0xffff07d0, 0x020207dd, 0x080307df, 0x080407e7,
                       0xfffe07cf, 0xfffd07ce, 0x020507ef, 0x010607f1, 0x010707f2, 0xfffc07cd,
                       0xfffb07cc, 0xfffa07cb, 0xfff907ca, 0xfff807c9, 0xfff707c8, 0x040807f3,
                       0xfff607c7, 0xfff507c6, 0xfff407c5, 0xfff307c4}},
      {"MSysColumns",
       {0x040007d5, 0xffff07d0, 0x040107d9, 0x010207dd, 0x000307de, 0x000407de, 0x000507de,
        0x020607de, 0x020707e0, 0x020807e2, 0x000907e4, 0xfffe07cf, 0xfffd07ce, 0xfffc07cd,
        0xfffb07cc, 0x020a07e4}},
      {"MSysIndexes", {0x040007d5, 0xffff07d0, 0x020107d9, 0x010207db, 0xfffe07cf, 0xfffd07ce,
                       0x000307dc, 0x000407dc, 0x000507dc, 0x000607dc, 0x000707dc, 0x010807dc,
                       0x010907dd, 0x010a07de, 0x040b07df, 0x020c07e3, 0xfffc07cd, 0xfffb07cc,
                       0x000d07e5, 0xfffa07cb, 0xfff907ca, 0xfff807c9, 0xfff707c8}},
      {"MSysACEs", {0x040007d5, 0xffff07d0, 0x040107d9, 0x000207dd}},
      {"MSysQueries",
       {0x040007d5, 0x010107d9, 0x80ff07d0, 0xfffe07cf, 0xfffd07ce, 0xfffc07cd, 0x020207da}},
      {"MSysRelationships",
       {0xffff07d0, 0x040007d5, 0x040107d9, 0x040207dd, 0xfffe07cf, 0xfffd07ce, 0xfffc07cd,
        0xfffb07cc}},
  };
  const fixture::Database db = FromText("system-tables\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.table);
    const fixture::TableLayout &t = db.layout.Table(c.table);
    ASSERT_EQ(t.columns.size(), c.handles.size());
    for (size_t i = 0; i < c.handles.size(); ++i) EXPECT_EQ(t.columns[i].handle, c.handles[i]) << i;
  }
  // Their rows are the catalogs; their definition pages name the chains.
  EXPECT_EQ(db.layout.Table("MSysObjects").dataPages, db.layout.objectCatalogPages);
  EXPECT_EQ(db.layout.Table("MSysColumns").dataPages, db.layout.columnCatalogPages);
  for (int page = 3; page <= 8; ++page) EXPECT_EQ(db.U16(page, 0), 2) << page;
  // Whole days since 1899-12-30 plus the time as a fraction of a day; a date before that day is
  // negative.
  EXPECT_EQ(fixture::DaysOf("2001-10-22 11:21:08"), 37186 + (11 * 3600 + 21 * 60 + 8) / 86400.0);
  EXPECT_EQ(fixture::DaysOf("1899-12-30"), 0);
  EXPECT_EQ(fixture::DaysOf("1899-12-29"), -1);
}

// With the system tables a table's property value is the one real files
// hold: the table's own block with its description first, each column's
// other properties after its display properties, their names added.
TEST(NewerProperties, StructurePropertiesWithTheSystemTables) {
  const fixture::Database db = FromText(R"(
variant 2
table T description="About T"
column ID long required width=1440
column Name text default="\"x\"" rule="<>'y'" rule-text=No caption=Nm input-mask=000 zero-length
column Note memo description=Free required=no
)");
  const Decoded d = DecodeClean(db.image);
  ASSERT_EQ(d.tables.back().name, "T");
  // The number in each bracket counts into the names on the first line, so [4:01] under ID is
  // Required set to yes and [0:a005] a width of 1440. The table's own block has an empty name and
  // comes first.
  EXPECT_EQ(d.tables.back().newer,
            "  newer rows 1 names ColumnWidth Format ColumnOrder Description Required "
            "AllowZeroLength DefaultValue ValidationRule ValidationText Caption InputMask\n"
            "  newer block \"\" [3:41626f75742054]\n"
            "  newer block \"ID\" [0:a005] [4:01]\n"
            "  newer block \"Name\" [5:01] [6:227822] [7:3c3e277927] [8:4e6f] [9:4e6d] "
            "[10:303030]\n"
            "  newer block \"Note\" [4:00] [3:46726565]\n");
  // The value begins as real files' do, and the walk still reads it.
  const fixture::TableLayout &t = db.layout.Table("T");
  ASSERT_EQ(t.newerPropertyRows.size(), 1u);
  const fixture::RowPlace &row = t.newerPropertyRows[0];
  EXPECT_EQ(db.At(row.page, row.pos + 10), 'K');
  EXPECT_EQ(db.At(row.page, row.pos + 13), 0);
  EXPECT_EQ(db.At(row.page, row.pos + 18), 0x80);
}

TEST(Catalogs, ChainsOverSeveralPages) {
  fixture::DatabaseDef desc;
  desc.catalogRowsPerPage = 3;
  desc.columnRowsPerPage = 4;
  for (int i = 0; i < 5; ++i) {
    desc.tables.push_back({"T" + std::to_string(i),
                           {{"A", fixture::kLong}, {"B", fixture::kText}, {"C", fixture::kMemo}},
                           {{i, "b", "c"}}});
    // Without a display property a table gets no property row, and the catalog would have five
    // rows instead of ten.
    desc.tables.back().columns[0].props.width = 1440;
  }
  fixture::Database db = fixture::BuildDatabase(desc);
  EXPECT_EQ(db.layout.objectCatalogPages.size(), 4u) << "five tables and five property rows";
  // Fifteen column rows at four to a page need four pages, and ten catalog rows at three to a page
  // need four as well.
  EXPECT_EQ(db.layout.columnCatalogPages.size(), 4u);
  for (int p : db.layout.columnCatalogPages) EXPECT_EQ(db.U16(p, 0), 6);
  Decoded d = DecodeClean(db.image);
  ASSERT_EQ(d.tables.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d.tables[static_cast<size_t>(i)].columns.size(), 3u);
    EXPECT_EQ(d.tables[static_cast<size_t>(i)].olderByColumn[0], "decimals - width 1440 format -");
  }
}

TEST(Catalogs, ColumnRowsByType) {
  fixture::Database db = FromText(R"(
table C
column Y yesno
column L long
column D date
column V date vardate
column T text 77
column M memo
column Named"With Space" integer number=9 offset=100
)");
  Decoded d = DecodeClean(db.image);
  ASSERT_EQ(d.tables.size(), 1u);
  const std::vector<Column> &c = d.tables[0].columns;
  ASSERT_EQ(c.size(), 7u);
  struct Expect {
    int position, slot, size, number;
  };
  // The position byte is the low byte of the position word: 2001 + the
  // value's position (a Yes/No takes the next fixed byte's), 2001 - the
  // number of a variable value.
  const Expect expected[] = {{0xD5, 0, 1, 1},    {0xD5, 1, 4, 2},    {0xD9, 2, 8, 3},
                             {0xD0, 255, 8, 4},  {0xCF, 254, 77, 5}, {0xCE, 253, 255, 6},
                             {100 - 47, 6, 2, 9}};
  for (size_t i = 0; i < c.size(); ++i) {
    SCOPED_TRACE(c[i].name);
    EXPECT_EQ(c[i].position, expected[i].position);
    EXPECT_EQ(c[i].slot, expected[i].slot);
    EXPECT_EQ(c[i].size, expected[i].size);
    EXPECT_EQ(c[i].number, expected[i].number);
  }
  EXPECT_EQ(c[6].name, "NamedWith Space");
}

// ---- Display properties -----------------------------------------------------

TEST(OlderProperties, InlineAndLongValueRowsHoldTheSameBlocks) {
  const char *text = R"(
table P older=%s
column A long width=2000 decimals=3
column B date format="Medium Date"
column C double width=-1 format="0000000000000000000000000"
)";
  char inlineText[512], lvText[512];
  // The description contains a single %s for the place of the blocks, so the two files are the
  // same request apart from that.
  std::snprintf(inlineText, sizeof inlineText, text, "inline");
  std::snprintf(lvText, sizeof lvText, text, "lv");
  fixture::Database inlined = FromText(inlineText);
  fixture::Database lv = FromText(lvText);
  Decoded a = DecodeClean(inlined.image), b = DecodeClean(lv.image);
  ASSERT_EQ(a.tables.size(), 1u);
  EXPECT_EQ(a.tables[0].older.substr(0, 15), "  older inline\n");
  EXPECT_EQ(b.tables[0].older.substr(0, 19), "  older long value\n");
  // Compared by column, because the full texts differ in the heading that names where the blocks
  // were found.
  EXPECT_EQ(a.tables[0].olderByColumn, b.tables[0].olderByColumn);
  EXPECT_EQ(a.tables[0].olderByColumn[0], "decimals 3 width 2000 format -");
  EXPECT_EQ(a.tables[0].olderByColumn[1], "decimals - width - format \"Medium Date\"");
  EXPECT_EQ(a.tables[0].olderByColumn[2], "decimals - width -1 format \"0000000000000000000\"");
  EXPECT_TRUE(inlined.layout.Table("P").olderPropertyRow);
  EXPECT_FALSE(inlined.layout.Table("P").olderPropertyLongValue);
  EXPECT_TRUE(lv.layout.Table("P").olderPropertyLongValue);
}

TEST(OlderProperties, BlockCountsThatAreTokenCodes) {
  // A count of 48, 101, 107, 115 or 220 is itself examined as a code; every
  // column must still get its own values.
  for (int n : {47, 48, 101, 107, 115, 220}) {
    SCOPED_TRACE(n);
    fixture::TableDef t;
    t.name = "Wide";
    for (int i = 0; i < n; ++i) {
      fixture::ColumnDef c{"c" + std::to_string(i), fixture::kByte};
      // A width of its own for each column, so values that slip to a neighbour are noticed.
      c.props.width = static_cast<int16_t>(1000 + i);
      if (i < 5) c.props.decimals = static_cast<uint8_t>(i);
      t.columns.push_back(c);
    }
    fixture::DatabaseDef desc;
    desc.tables = {t};
    Decoded d = DecodeClean(fixture::BuildDatabase(desc).image);
    ASSERT_EQ(d.tables.size(), 1u);
    const std::map<int, std::string> &got = d.tables[0].olderByColumn;
    ASSERT_EQ(got.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(got.at(i), "decimals " + (i < 5 ? std::to_string(i) : (i == 0 ? "2" : "-")) +
                               " width " + std::to_string(1000 + i) + " format -");
    }
  }
}

TEST(OlderProperties, OnlyWhereAsked) {
  fixture::Database db = FromText(R"(
table Plain
column A long
table Forced older=inline
column A long
table Off older=none
column A long width=1440
)");
  EXPECT_FALSE(db.layout.Table("Plain").olderPropertyRow);
  EXPECT_TRUE(db.layout.Table("Forced").olderPropertyRow);
  EXPECT_FALSE(db.layout.Table("Off").olderPropertyRow);
  // The property row follows its table's row in the catalog chain.
  const fixture::TableLayout &f = db.layout.Table("Forced");
  // Holds because both rows fit on the same catalog page here; the property reader itself also
  // accepts a row further down the chain.
  EXPECT_EQ(f.olderPropertyRow.page, f.catalogRow.page);
  EXPECT_EQ(f.olderPropertyRow.entry, f.catalogRow.entry + 1);
}

fixture::DatabaseDef NewerTable() {
  return fixture::ParseDescription(R"(
variant 2
table N
column Alpha long width=1440
column Beta text format="Short Date"
column Gamma long
column Delta date width=950 format="Medium Date"
column "A rather long column name" long width=1900
row 1 b 3 4.5 5
)");
}

TEST(NewerProperties, TheCatalogRowRefersToTheValue) {
  fixture::Database db = fixture::BuildDatabase(NewerTable());
  Decoded d = DecodeClean(db.image);
  ASSERT_EQ(d.tables.size(), 1u);
  EXPECT_TRUE(d.marker);
  // Gamma has no property and so no block, which means that a block's place does not give the
  // column; its name does. b603 is 950 and 6c07 is 1900, low byte first.
  EXPECT_EQ(d.tables[0].newer,
            "  newer rows 1 names ColumnWidth Format ColumnOrder\n"
            "  newer block \"\" [2:00000000]\n"
            "  newer block \"Alpha\" [0:a005]\n"
            "  newer block \"Beta\" [1:53686f72742044617465]\n"
            "  newer block \"Delta\" [0:b603] [1:4d656469756d2044617465]\n"
            "  newer block \"A rather long column name\" [0:6c07]\n");
  const fixture::TableLayout &t = db.layout.Table("N");
  ASSERT_EQ(t.newerPropertyRows.size(), 1u);
  EXPECT_EQ(d.tables[0].propertyPage, t.newerPropertyRows[0].page);
  EXPECT_EQ(d.tables[0].propertyRow, t.newerPropertyRows[0].entry);
}

TEST(NewerProperties, ValuesRunOverPageEnds) {
  // The same value, its first row placed so that a page end falls inside
  // each part of it in turn: the name table, a block's header, a block's
  // column name, an entry, right after a block and right after an entry.
  fixture::DatabaseDef desc = NewerTable();
  // The unbroken value serves as the measure for each split one below.
  const std::string whole = DecodeClean(fixture::BuildDatabase(desc).image).tables[0].newer;
  const fixture::NewerStream stream =
      fixture::BuildDatabase(desc).layout.Table("N").newerProperties;
  const std::vector<int> &blocks = stream.blockStarts;
  // Block 0 is the table's own, so block 3 belongs to Delta; its entry 0 is the width and entry 1
  // the format.
  const int entry = stream.entryStarts[3][1];  // Delta's format entry
  const struct {
    const char *what;
    int endAt;  // the stream position at which the first page ends
  } cases[] = {
      {"in the name table", 30},
      {"inside a block's length", blocks[2] + 1},
      {"a block beginning at 2044", blocks[3] + 4},
      {"inside a column name", blocks[4] + 14},
      {"inside an entry's value", entry + 9},
      {"right after a block", blocks[3]},
      {"right after an entry", entry},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A value that starts endAt bytes before the page's end has exactly that many bytes on the
    // first page. For 30 the row starts at 2018.
    desc.tables[0].propertyRowStart = 2048 - c.endAt;
    fixture::Database db = fixture::BuildDatabase(desc);
    const std::vector<fixture::RowPlace> &rows = db.layout.Table("N").newerPropertyRows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pos + rows[0].length, 2048);
    EXPECT_EQ(db.U16(rows[0].page, 12), rows[1].page);
    EXPECT_EQ(rows[1].entry, 0);
    std::string read = DecodeClean(db.image).tables[0].newer;
    // The reading states how many rows held the value, the one thing that may differ here, so the
    // number is set back before the comparison.
    EXPECT_EQ(read.replace(read.find("rows 2"), 6, "rows 1"), whole);
  }
}

TEST(NewerProperties, LengthsOfAChainedValue) {
  fixture::DatabaseDef desc = NewerTable();
  const int size =
      static_cast<int>(fixture::BuildDatabase(desc).layout.Table("N").newerProperties.bytes.size());
  // 40 bytes fit on the first page and the rest goes to a second row. The two files differ in what
  // the length word states: all that remains from there on, or just what that page holds.
  desc.tables[0].propertyRowStart = 2048 - 40;
  fixture::Database rest = fixture::BuildDatabase(desc);
  desc.tables[0].propertyLengthInPage = true;
  fixture::Database inPage = fixture::BuildDatabase(desc);
  const auto &r = rest.layout.Table("N").newerPropertyRows;
  const auto &p = inPage.layout.Table("N").newerPropertyRows;
  EXPECT_EQ(rest.U16(r[0].page, r[0].pos), size);
  EXPECT_EQ(rest.U16(r[1].page, r[1].pos), 10 + size - 40);
  EXPECT_EQ(inPage.U16(p[0].page, p[0].pos), 40);
  EXPECT_EQ(inPage.U16(p[1].page, p[1].pos), p[1].length);
}

TEST(NewerProperties, ValuesLongerThanAPage) {
  fixture::DatabaseDef desc;
  desc.variant = 2;
  fixture::TableDef t;
  t.name = "Wide";
  for (int i = 0; i < 150; ++i) {
    fixture::ColumnDef c{"Column" + std::to_string(i), fixture::kText};
    c.props.width = static_cast<int16_t>(1000 + i);
    c.props.format = "Medium Date";
    t.columns.push_back(c);
  }
  desc.tables = {t};
  fixture::Database db = fixture::BuildDatabase(desc);
  const std::vector<fixture::RowPlace> &rows = db.layout.Table("Wide").newerPropertyRows;
  // A block here takes about 50 bytes: 12 plus the name, 10 for the width entry and 19 for the
  // format entry. 150 of them make some 7500 bytes, which three pages cannot hold.
  EXPECT_GE(rows.size(), 4u);
  Decoded d = DecodeClean(db.image);  // checks each row's length: 10 + the rest from it
  ASSERT_EQ(d.tables.size(), 1u);
  const std::string &newer = d.tables[0].newer;
  EXPECT_NE(newer.find("newer block \"Column149\" [0:7d04] [1:4d656469756d2044617465]"),
            std::string::npos);
}

TEST(NewerProperties, NameTablesWithoutANameWriteNoSuchEntries) {
  fixture::DatabaseDef desc = NewerTable();
  desc.tables[0].propertyNames = {"Format"};
  Decoded d = DecodeClean(fixture::BuildDatabase(desc).image);
  // With one name in the list Format becomes number 0, and the widths have no name to refer to and
  // are dropped. Alpha and the last column keep their blocks, with no entry in them.
  EXPECT_EQ(d.tables[0].newer,
            "  newer rows 1 names Format\n"
            "  newer block \"\" [1:00000000]\n"
            "  newer block \"Alpha\"\n"
            "  newer block \"Beta\" [0:53686f72742044617465]\n"
            "  newer block \"Delta\" [0:4d656469756d2044617465]\n"
            "  newer block \"A rather long column name\"\n");
}

TEST(Marker, WhereTheNewerVariantsRowStands) {
  struct Case {
    int variant;
    fixture::Marker marker;
    bool found;
    bool onPage23;
  };
  // Variant and marker are set apart from each other: an older file may carry the marker and a
  // newer one may lack it. The last case moves it to a page chained from page 23.
  const Case cases[] = {
      {1, fixture::Marker::kAuto, false, false},   {2, fixture::Marker::kAuto, true, true},
      {2, fixture::Marker::kNone, false, false},   {1, fixture::Marker::kPage23, true, true},
      {2, fixture::Marker::kChained, true, false},
  };
  for (const Case &c : cases) {
    fixture::DatabaseDef desc;
    desc.variant = c.variant;
    desc.marker = c.marker;
    desc.tables.push_back({"T", {{"A", fixture::kLong}}});
    fixture::Database db = fixture::BuildDatabase(desc);
    EXPECT_EQ(DecodeClean(db.image).marker, c.found);
    EXPECT_EQ(db.U16(23, 0), 1);
    if (!c.found) continue;
    const fixture::RowPlace &m = db.layout.markerRow;
    EXPECT_EQ(m.page == 23, c.onPage23);
    EXPECT_EQ(std::string(db.image.begin() + static_cast<std::ptrdiff_t>(m.FileOffset()) + 56,
                          db.image.begin() + static_cast<std::ptrdiff_t>(m.FileOffset()) + 59),
              "2.0");
    // Page 23 then still has a row of its own, one that is not the marker, so the reader has to
    // follow the chain to find it.
    if (!c.onPage23) {
      EXPECT_EQ(db.U16(23, 8), 1);
      EXPECT_EQ(db.U16(23, 12), m.page);
    }
  }
}

// ---- The text form and what cannot be written ------------------------------

TEST(Description, SaysWhatTheStructsSay) {
  fixture::DatabaseDef desc;
  desc.variant = 2;
  fixture::TableDef t{
      "Customers",
      {{"ID", fixture::kLong}, {"Name", fixture::kText, 30}, {"Notes", fixture::kMemo}}};
  t.columns[1].props.width = 2000;
  t.rows = {{1, "Ann \"A\"", fixture::Value::Memo("m", fixture::MemoStorage::kLongValue)},
            {2, nullptr, fixture::Value::Raw({0, 0, 0, 0x80, 'x'})}};
  t.rows[1].forwarded = true;
  desc.tables = {t};
  const fixture::Database fromStructs = fixture::BuildDatabase(desc);
  const fixture::Database fromText = FromText(R"(
variant 2   # the newer variant
table Customers
column ID long
column Name text 30 width=2000
column Notes memo
row 1 "Ann \"A\"" lv"m"
row 2 null x"0000008078" ; forwarded
)");
  // Compared byte for byte, so both forms have to agree in each default they leave unsaid, such as
  // page places and the memo's storage.
  EXPECT_EQ(fromText.image, fromStructs.image);
}

TEST(Description, CopiesAndGeneratedRows) {
  fixture::DatabaseDef desc = fixture::ParseDescription(R"(
table T copies=3
column A long
fill 5
table U
column A long
)");
  // The copied table stands for three, numbered from 1, each with its own five generated rows; the
  // table after it is not affected.
  ASSERT_EQ(desc.tables.size(), 4u);
  EXPECT_EQ(desc.tables[0].name, "T1");
  EXPECT_EQ(desc.tables[2].name, "T3");
  EXPECT_EQ(desc.tables[2].generatedRows, 5);
  EXPECT_EQ(desc.tables[3].name, "U");
  EXPECT_EQ(RowsOf(fixture::BuildDatabase(desc), "T2").size(), 5u);
}

TEST(Description, ErrorsNameTheLine) {
  const struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"column A long", "line 1: a table line must come first"},
      {"table T\ncolumn A lng", "line 2: unknown column type lng"},
      {"table T\ncolumn A long\nrow 1 2", "line 3: more values than columns"},
      {"table T\ncolumn A text\nrow \"open", "line 3: unterminated quoted text"},
      {"table T memo=maybe", "line 1: memo: unknown choice maybe"},
      {"table T\nrow ; sideways", "line 2: unknown row option sideways"},
      {"variant", "line 1: variant needs one number"},
      {"index PK A", "line 1: a table line must come first"},
      {"table T\nindex PK", "line 2: index needs a name and its columns"},
      {"table T\nindex PK A, primary", "line 2: a list of names: A,"},
      {"qrow 5", "line 1: a query line must come first"},
      {"query Q\ncolumn A long", "line 2: a table line must come first"},
      {"object chart C", "line 1: object type: not a number: chart"},
      {"relationship R T A U",
       "line 1: relationship needs a name, a table and its columns, "
       "the referenced table and its columns"},
      {"table T created=yesterday", "line 1: not a date: yesterday"},
      {"table T\ncolumn A long required=maybe", "line 2: yes or no: unknown choice maybe"},
  };
  for (const auto &c : cases) {
    try {
      fixture::ParseDescription(c.text);
      // Reached when nothing was thrown. An exception of another type is not caught here and fails
      // the test by itself.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument &e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Writer, RefusesWhatCannotBeWritten) {
  // Several limits with their numbers: nine texts of 250 bytes make 2250, more than a page; a long
  // at offset 254 would end at 258, beyond 255; and offset 2 lies inside the four header bytes.
  const struct {
    const char *what;
    const char *text;
  } cases[] = {
      {"variant", "variant 3"},
      {"row larger than a page",
       "table T\ncolumn A text\ncolumn B text\ncolumn C text\ncolumn D text\n"
       "column E text\ncolumn F text\ncolumn G text\ncolumn H text\ncolumn I text\n"
       "row \"a\"*250 \"a\"*250 \"a\"*250 \"a\"*250 \"a\"*250 \"a\"*250 \"a\"*250 "
       "\"a\"*250 \"a\"*250"},
      {"fixed value past 255", "table T\ncolumn A long offset=254\ncolumn B long"},
      {"fixed value in the header", "table T\ncolumn A long offset=2"},
      {"rows without a data page", "table T no-data-page\ncolumn A long\nrow 1"},
      {"text for a number", "table T\ncolumn A long\nrow abc"},
      {"an index on no such column", "table T\ncolumn A long\nindex I B"},
      {"a relationship to no such table", "table T\ncolumn A long\nrelationship R T A U A"},
      {"a relationship of unequal sides",
       "table T\ncolumn A long\ncolumn B long\nrelationship R T A,B T A"},
      {"query rows of a form", "object form F\nqrow 5"},
      {"a default in the older variant", "table T\ncolumn A long default=0"},
      {"a description in the older variant", "table T description=x\ncolumn A long"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The parser may refuse the text or the writer the structs built from it; both count, as long
    // as the exception is std::invalid_argument.
    EXPECT_THROW(FromText(c.text), std::invalid_argument);
  }
}

}  // namespace

namespace {

// ---- Through the filter ----------------------------------------------------

testhost::Lines FieldInfoLines(const Bytes &file) {
  testhost::Lines out;
  for (const std::string &line : Trace(file)) {
    // Bail lines are kept as well, so a run that broke off cannot pass for one with the same
    // columns.
    if (line.rfind("FieldInfo ", 0) == 0 || line.rfind("Bail", 0) == 0) out.push_back(line);
  }
  return out;
}

TEST(ThroughTheFilter, ChainedPropertyValuesReadAsOne) {
  fixture::DatabaseDef desc = NewerTable();
  const testhost::Lines whole = FieldInfoLines(fixture::WriteDatabase(desc));
  ASSERT_EQ(whole.size(), 5u);
  EXPECT_NE(whole[0].find("width=15 name=\"Alpha\""), std::string::npos);
  const fixture::NewerStream stream =
      fixture::BuildDatabase(desc).layout.Table("N").newerProperties;
  const int entry = stream.entryStarts[3][1];
  // The same page ends as in the test of the writer above, now read by the filter: inside names,
  // lengths, texts and values, and exactly between two blocks and two entries.
  for (int endAt : {30, stream.blockStarts[2] + 1, stream.blockStarts[3] + 4,
                    stream.blockStarts[4] + 14, entry + 9, stream.blockStarts[3], entry}) {
    SCOPED_TRACE(endAt);
    desc.tables[0].propertyRowStart = 2048 - endAt;
    EXPECT_EQ(FieldInfoLines(fixture::WriteDatabase(desc)), whole);
  }
}

// A file of the newer variant as real files are: no marker row, its
// property values in the long-value chain. Its widths, formats and decimal
// places are read; with KXD in place of KKD it is the older variant, and its
// columns keep their defaults.
TEST(ThroughTheFilter, NewerVariantFoundByItsPropertyChain) {
  fixture::Database db = FromText(R"(
variant 2
marker property-chain
table T names=ColumnWidth,Format,DecimalPlaces
column Day date width=1440 format="Short Date"
column Price double width=1900 format=Fixed decimals=1
column Auto double format=Fixed decimals=255
column Text text 10
row 36526.0 2.5 1.0 abc
)");
  // A width of 1440 comes out as 15 and 1900 as 20, and columns without one get 12. The stated
  // decimal place of Price arrives as displayArg 1, while the 255 of Auto gives 2.
  EXPECT_EQ(FieldInfoLines(db.image),
            (testhost::Lines{
                "FieldInfo width=15 name=\"Day\" dataType=4 displayKind=5 displayFlags=0x214100 "
                "displayArg=1672 storage=2",
                "FieldInfo width=20 name=\"Price\" dataType=4 displayKind=4 displayFlags=0x8 "
                "displayArg=1 storage=2",
                "FieldInfo width=12 name=\"Auto\" dataType=4 displayKind=4 displayFlags=0x8 "
                "displayArg=2 storage=2",
                "FieldInfo width=12 name=\"Text\" dataType=11 displayKind=0 displayFlags=0x0 "
                "displayArg=10 storage=1"}));
  const fixture::RowPlace &value = db.layout.Table("T").newerPropertyRows.at(0);
  // Changes the image in place: KKD starts at byte 10 of the value, so byte 11 is its second
  // letter. Everything else in the file stays as it was.
  db.At(value, 11) = 'X';
  const testhost::Lines older = FieldInfoLines(db.image);
  ASSERT_EQ(older.size(), 4u);
  for (const std::string &line : older) {
    EXPECT_EQ(line.rfind("FieldInfo width=12 ", 0), 0u) << line;
    EXPECT_EQ(line.find("displayFlags=0x214100"), std::string::npos) << "no Short Date: " << line;
    EXPECT_EQ(line.find("displayArg=1 "), std::string::npos) << "no decimal place: " << line;
  }
}

TEST(ThroughTheFilter, OlderBlockCountsThatAreTokenCodes) {
  for (int n : {48, 101, 107, 115, 220}) {
    SCOPED_TRACE(n);
    fixture::TableDef t;
    t.name = "Wide";
    for (int i = 0; i < n; ++i) {
      fixture::ColumnDef c{"c" + std::to_string(i), fixture::kByte};
      // Widths from 114 to 2261, which the filter should report as 1 to 20 characters. They repeat
      // every 20 columns, so a shift by one column changes each expected number.
      c.props.width = static_cast<int16_t>(113 * (i % 20 + 1) + 1);
      t.columns.push_back(c);
    }
    fixture::DatabaseDef desc;
    desc.tables = {t};
    const testhost::Lines lines = FieldInfoLines(fixture::WriteDatabase(desc));
    ASSERT_EQ(lines.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(
          lines[static_cast<size_t>(i)].substr(0, lines[static_cast<size_t>(i)].find(" name")),
          "FieldInfo width=" + std::to_string(i % 20 + 1));
    }
  }
}

TEST(ThroughTheFilter, VariableValuesAcrossBoundaries) {
  // In the first row the values themselves push the data over 256 and 512. In the second the gap
  // does it: the data begin at 4 + 250 = 254, and the first text crosses 256.
  fixture::Database db = FromText(R"(
table V
column T1 text 255
column M memo
column D date vardate
column T2 text 255
row "a"*250 in"b"*247 2.5 "c"*200
row "a"*10 in"b"*10 2.5 "c"*240 ; gap=250
)");
  std::string texts;
  // Folds the trace into one string: characters as they are, a bar at the end of each text, memo
  // chunks by call name and length, and the date by its first value word. The order of the values
  // is thus tested together with their content.
  for (const std::string &line : Trace(db.image)) {
    if (line.rfind("Char ", 0) == 0)
      texts += static_cast<char>(std::stoi(line.substr(5), nullptr, 16));
    if (line == "Special 13") texts += "|";
    if (line.rfind("VarField", 0) == 0)
      texts += line.substr(0, line.find(' ', line.find(' ') + 1)) + "|";
    if (line.rfind("Field 0000000000000440", 0) == 0) texts += "date|";
  }
  // The memo of 247 bytes arrives as 128 and 119, and the one of 10 in a single call.
  EXPECT_EQ(texts, std::string(250, 'a') + "|VarField 128|VarFieldMore 119|date|" +
                       std::string(200, 'c') + "|" + std::string(10, 'a') + "|VarField 10|date|" +
                       std::string(240, 'c') + "|");
}

}  // namespace
