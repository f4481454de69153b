// The databases of the benchmarks of whole commands, written by
// mdbbench_databases beside the family databases (and not in their
// manifest):
//
//   tiny.mdb              two tables of five rows: what a command costs to start
//   german_13_tables.mdb  13 tables, 1,300 rows of German text with umlauts
//                         (windows-1252): the code page detection
//   convert_unit.mdb      two tables, 50,000 rows: copied 16 times for the
//                         scaling of convert over its workers
//   sql_load_500k.mdb     one table of 500,000 rows: SQL loads into servers
#ifndef MDBFILTER_BENCH_COMMAND_DATABASES_H
#define MDBFILTER_BENCH_COMMAND_DATABASES_H

#include <string>

namespace bench {

constexpr const char *kTinyFile = "tiny.mdb";
constexpr const char *kTinyExportTable = "Items";
constexpr const char *kGermanFile = "german_13_tables.mdb";
constexpr const char *kGermanExportTable = "Waffen";
constexpr const char *kConvertFile = "convert_unit.mdb";
constexpr const char *kSqlLoadFile = "sql_load_500k.mdb";
constexpr const char *kSqlLoadTable = "Bestellungen";
constexpr int kSqlLoadRows = 500000;

// Writes the four into dir; throws std::runtime_error when one cannot be
// written.
void WriteCommandDatabases(const std::string &dir);

}  // namespace bench

#endif
