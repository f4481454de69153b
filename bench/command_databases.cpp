/*
 * Builds four database definitions from fixed lists and arithmetic, turns each into an image and
 * writes it to a file. The larger tables carry a row count and a generator instead of rows. The
 * generators draw their values from Pick, a hash of row and column with no state between calls, so
 * a row has the same content however often and in whatever order it is made.
 */
#include "command_databases.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/database_writer.h"

namespace bench {
namespace {

using fixture::RowDef;
using fixture::TableDef;
using fixture::Value;

// Each step can be undone (a shifted xor, or a product with an odd number modulo 2^32), so
// different inputs never give the same result.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Gives 0 to range - 1; range must not be 0. The sum is unsigned, so large rows wrap around
// instead of overflowing.
uint32_t Pick(int row, int column, uint32_t range) {
  return Mix(static_cast<uint32_t>(row) * 131u + static_cast<uint32_t>(column) * 7919u + 7u) %
         range;
}

// German words in windows-1252: one in six with an umlaut or a sharp s, so
// that 2 to 3 % of the bytes lie above 0x7F, as in German prose. (Octal
// where a letter follows that would go on with a hex escape.)
const char *const kGerman[] = {
    "der",      "die",     "das",     "und",       "ist",    "mit",     "ein",          "eine",
    "von",      "auf",     "Schwert", "Zwerg",     "Elfen",  "Krieger", "Hexenmeister", "Magie",
    "Angriff",  "Schaden", "Runde",   "Probe",     "Wurf",   "Ziel",    "Kampf",        "Reich",
    "Imperium", "Chaos",   "Bogen",   "Helm",      "Schild", "Trank",   "R\xfcstung",   "St\xe4rke",
    "gro\xdf",  "f\xfcr",  "\374ber", "K\xe4mpfer"};
constexpr uint32_t kGermanCount = sizeof kGerman / sizeof kGerman[0];

std::string GermanText(int row, int column, int length, int most) {
  std::string s;
  // Adds whole words until length is reached, so the text usually runs over it: for length 6,
  // "der" goes on to "der die", 7 bytes. A length of 0 gives an empty text.
  for (int w = 0; static_cast<int>(s.size()) < length; ++w) {
    if (!s.empty()) s += ' ';
    // Column 1 draws its words from 31, 32 and on, column 2 from 62, so the first 31 words of a
    // column share no draw with the next one, nor with the small column numbers the generators
    // pass to Pick directly.
    s += kGerman[Pick(row, column * 31 + w, kGermanCount)];
  }
  // One byte is one letter in windows-1252, so the cut can split a word but not a letter.
  if (static_cast<int>(s.size()) > most) s.resize(static_cast<size_t>(most));
  return s;
}

void Save(const std::string &dir, const char *name, const fixture::DatabaseDef &db) {
  const fixture::Bytes image = fixture::WriteDatabase(db);
  // A failed open also leaves the stream in a failed state, so the one test after the write covers
  // both. An existing file is replaced.
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char *>(image.data()),
            static_cast<std::streamsize>(image.size()));
  if (!out) throw std::runtime_error(std::string("cannot write ") + name);
}

fixture::DatabaseDef Tiny() {
  fixture::DatabaseDef db;
  db.tables.push_back({kTinyExportTable,
                       {{"ID", fixture::kLong}, {"Name", fixture::kText, 20}},
                       {{1, "one"}, {2, "two"}, {3, "three"}, {4, nullptr}, {5, "five"}}});
  db.tables.push_back({"Notes",
                       {{"ID", fixture::kLong}, {"Body", fixture::kMemo}},
                       {{1, "a"}, {2, "b"}, {3, nullptr}, {4, "d"}, {5, "e"}}});
  return db;
}

// Thirteen tables of a game's rules, 1,300 rows in all, the largest first
// (the one the detection benchmark exports).
fixture::DatabaseDef German() {
  // Names and row counts belong together by position, and the loop below runs over exactly 13 of
  // each.
  const char *const names[] = {kGermanExportTable,
                               "R\xfcstungen",
                               "Zauberspr\374che",
                               "V\xf6lker",
                               "F\xe4higkeiten",
                               "Gegenst\xe4nde",
                               "Charaktere",
                               "Regionen",
                               "St\344dte",
                               "G\xf6tter",
                               "Monster",
                               "Sch\xe4tze",
                               "Berufe"};
  const int rows[] = {220, 40, 150, 60, 90, 130, 70, 110, 50, 140, 80, 100, 60};
  fixture::DatabaseDef db;
  db.variant = 2;
  for (int t = 0; t < 13; ++t) {
    TableDef table(names[t], {{"ID", fixture::kLong},
                              {"Name", fixture::kText, 40},
                              {"Beschreibung", fixture::kText, 200},
                              {"Wert", fixture::kInteger},
                              {"Gewicht", fixture::kDouble},
                              {"Notizen", fixture::kMemo}});
    table.generatedRows = rows[t];
    table.generator = [t](const TableDef &, int i) {
      // Gives each table its own block of rows to draw from: row 5 of table 2 draws as 2005.
      // Tables must stay under 1,000 rows, or their texts would repeat those of the next table.
      int k = t * 1000 + i;
      RowDef r;
      // One value per column, in the order declared above. Name asks for 6 to 30 bytes; at 29 a
      // further "Hexenmeister" makes 42, which is cut to the column's 40. Gewicht runs from 0.00
      // to 999.99, and about half the memos are null.
      r.values = {Value(i + 1),
                  Value(GermanText(k, 1, 6 + static_cast<int>(Pick(k, 1, 25)), 40)),
                  Value(GermanText(k, 2, 20 + static_cast<int>(Pick(k, 2, 80)), 200)),
                  Value(static_cast<int>(Pick(k, 3, 1000))),
                  Value(static_cast<double>(Pick(k, 4, 100000)) / 100.0),
                  Pick(k, 5, 2) == 0
                      ? Value()
                      : Value(GermanText(k, 5, 40 + static_cast<int>(Pick(k, 6, 110)), 250))};
      return r;
    };
    db.tables.push_back(std::move(table));
  }
  return db;
}

TableDef CustomerTable(const std::string &name, int count) {
  TableDef t(name, {{"ID", fixture::kLong},
                    {"Name", fixture::kText, 40},
                    {"Stadt", fixture::kText, 30},
                    {"Betrag", fixture::kDouble},
                    {"Datum", fixture::kDateTime},
                    {"Anzahl", fixture::kInteger},
                    {"Bezahlt", fixture::kYesNo}});
  t.generatedRows = count;
  t.generator = [](const TableDef &, int i) {
    RowDef r;
    // Datum is a day number from 35000 to 43999 plus a second of the day as a fraction: 43200 /
    // 86400.0 adds 0.5, noon. About one Stadt in nine is null. Anzahl ends at 29999, within a
    // signed 16-bit integer.
    r.values = {Value(i + 1),
                Value(GermanText(i, 1, 8 + static_cast<int>(Pick(i, 1, 25)), 40)),
                Pick(i, 2, 9) == 0 ? Value() : Value(GermanText(i, 2, 6, 30)),
                Value(static_cast<double>(Pick(i, 3, 10000000)) / 100.0),
                Value(35000.0 + Pick(i, 4, 9000) + Pick(i, 5, 86400) / 86400.0),
                Value(static_cast<int>(Pick(i, 6, 30000))),
                Value(Pick(i, 7, 2) == 1)};
    return r;
  };
  return t;
}

fixture::DatabaseDef ConvertUnit() {
  fixture::DatabaseDef db;
  db.tables.push_back(CustomerTable("Kunden", 40000));
  TableDef items(
      "Posten",
      {{"ID", fixture::kLong}, {"Text", fixture::kText, 60}, {"Preis", fixture::kCurrency}});
  items.generatedRows = 10000;
  items.generator = [](const TableDef &, int i) {
    RowDef r;
    // Without the 77, the text of row i would begin with the same words as the Name of row i in
    // the customer table, since both draw from column 1.
    r.values = {Value(i + 1),
                Value(GermanText(i + 77, 1, 20 + static_cast<int>(Pick(i, 1, 40)), 60)),
                Value(static_cast<double>(Pick(i, 2, 1000000)) / 100.0)};
    return r;
  };
  db.tables.push_back(std::move(items));
  return db;
}

// What loads into a server: numbers, dates, currency and text, with nulls.
fixture::DatabaseDef SqlLoad() {
  fixture::DatabaseDef db;
  TableDef t(kSqlLoadTable, {{"ID", fixture::kLong},
                             {"Kunde", fixture::kText, 30},
                             {"Betrag", fixture::kDouble},
                             {"Datum", fixture::kDateTime},
                             {"Menge", fixture::kInteger},
                             {"Preis", fixture::kCurrency},
                             {"Bemerkung", fixture::kText, 60}});
  t.generatedRows = kSqlLoadRows;
  t.generator = [](const TableDef &, int i) {
    RowDef r;
    // About one Bemerkung in four is null. The others stop at the first word that reaches 10
    // bytes, so they stay far below the column's 60.
    r.values = {Value(i + 1),
                Value(GermanText(i, 1, 6 + static_cast<int>(Pick(i, 1, 20)), 30)),
                Value(static_cast<double>(Pick(i, 2, 10000000)) / 100.0),
                Value(35000.0 + Pick(i, 3, 9000) + Pick(i, 4, 86400) / 86400.0),
                Value(static_cast<int>(Pick(i, 5, 30000))),
                Value(static_cast<double>(Pick(i, 6, 1000000)) / 100.0),
                Pick(i, 7, 4) == 0 ? Value() : Value(GermanText(i, 7, 10, 60))};
    return r;
  };
  db.tables.push_back(std::move(t));
  return db;
}

}  // namespace

// Each definition is built, written and released before the next one is made. The folder must
// exist already; the first failure throws and leaves the files written before it in place.
void WriteCommandDatabases(const std::string &dir) {
  Save(dir, kTinyFile, Tiny());
  Save(dir, kGermanFile, German());
  Save(dir, kConvertFile, ConvertUnit());
  Save(dir, kSqlLoadFile, SqlLoad());
}

}  // namespace bench
