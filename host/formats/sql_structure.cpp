/*
 * Turns a database's declared structure (keys, indexes, defaults, rules, relationships,
 * descriptions, saved queries) into SQL text for one dialect. The constructor settles the names of
 * tables, columns, indexes and constraints up front, so that a foreign key can name a table not
 * yet created. For each table CreateTable is called before the rows and AfterTable once they are
 * in; AtEnd closes the script. Usable decides in one place which relationships become foreign
 * keys, written inside CREATE TABLE for SQLite and by AtEnd for the others. CreateTable also
 * records in mysqlText_ which columns became TEXT, which Usable reads, so it has to run before
 * AtEnd.
 */
#include "formats/sql_structure.h"

#include <algorithm>

#include "formats/access_rules.h"
#include "text/names.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

// In SQLite only an AutoNumber of this access type has PRIMARY KEY written on its own column line;
// any other key goes among the table's constraints.
constexpr uint8_t kAccessLong = 4;
// A deferred key is checked at COMMIT, so within one transaction a row may come before the row it
// refers to, and two tables may refer to each other.
constexpr char kDeferred[] = " DEFERRABLE INITIALLY DEFERRED";

// The SQL column names of a table, by whole name.
std::map<std::string, std::string> ColumnNamesOf(const TableInfo &table, Dialect dialect) {
  std::map<std::string, std::string> names;
  const std::vector<std::string> sql = SqlColumnNames(table, dialect);
  // SqlColumnNames answers in column order, so the same index serves both lists. When a whole name
  // repeats, emplace keeps the first one's SQL name; CreateTable therefore takes its names by
  // place and not from this map.
  for (size_t i = 0; i < table.columns.size(); ++i) names.emplace(table.columns[i].name, sql[i]);
  return names;
}

// The quoted SQL names of columns, joined; false when one has none. A
// column in `prefixes` is keyed by a prefix of that many characters.
bool ColumnList(const std::vector<std::string> &columns,
                const std::map<std::string, std::string> &names, Dialect dialect, std::string *out,
                const std::map<std::string, uint32_t> *prefixes = nullptr) {
  // Cleared first, so callers can reuse one string for several lists. After a false return it may
  // hold the columns found before the missing one and must not be used.
  out->clear();
  for (const std::string &c : columns) {
    auto it = names.find(c);
    if (it == names.end()) return false;
    *out += (out->empty() ? "" : ", ") + QuoteIdentifier(it->second, dialect);
    if (prefixes == nullptr) continue;
    auto prefix = prefixes->find(c);
    // A column a with prefix 50 gives `a`(50) in MySQL, which refuses to index a TEXT column
    // without a length.
    if (prefix != prefixes->end()) *out += "(" + std::to_string(prefix->second) + ")";
  }
  return true;
}

// The Text columns MySQL gets as TEXT, in a table too wide for a row of
// VARCHARs, by whole name, with their declared size: an index keys them
// by a prefix of that size, which holds the whole of every value.
std::map<std::string, uint32_t> MysqlTextColumns(const TableInfo &table, Dialect dialect) {
  std::map<std::string, uint32_t> text;
  // Empty for the other dialects and for tables that fit, so callers can pass the map on without
  // testing the dialect again.
  if (dialect != Dialect::kMysql || !MysqlRowTooLarge(table)) return text;
  for (const ColumnInfo &c : table.columns) {
    // At least 1, because MySQL refuses an index prefix of length 0.
    if (c.kind == FieldKind::kText) text.emplace(c.name, std::max<uint32_t>(c.info.displayArg, 1));
  }
  return text;
}

// A key of the table (its primary key or a unique index) on exactly these
// columns, in any order.
bool IsKey(const TableStructure &t, std::vector<std::string> columns) {
  // Both sides are sorted before they are compared, so (b, a) matches a key on (a, b), while (a)
  // alone does not. The list is taken by value because it is sorted here.
  std::sort(columns.begin(), columns.end());
  for (const IndexStructure &i : t.indexes) {
    if (!i.unique) continue;
    std::vector<std::string> key = i.columns;
    std::sort(key.begin(), key.end());
    if (key == columns) return true;
  }
  return false;
}

// The declared flag is not enough: the column must also be read as an integer, since identity and
// AUTO_INCREMENT columns need a numeric type. A column without structure (null) is none.
bool IsAutoNumber(const ColumnInfo &c, const ColumnStructure *s) {
  return s != nullptr && s->autoNumber && c.kind == FieldKind::kInteger;
}

// A MySQL COMMENT '...': it takes a string literal alone, so the text has
// its control characters as blanks and its quotes and backslashes doubled,
// which reads the same with and without backslash escapes (a backslash is
// then kept twice).
std::string MysqlComment(const std::string &text) {
  std::string s = "'";
  for (char c : text) {
    // Where char is signed, the bytes of a UTF-8 character outside ASCII are negative and would
    // pass for control characters; the cast keeps them.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      s += ' ';
    } else if (c == '\'' || c == '\\') {
      // One doubling serves both characters: it's becomes 'it''s', and a\b becomes 'a\\b'.
      s += std::string(2, c);
    } else {
      s += c;
    }
  }
  return s + "'";
}

}  // namespace

// Tables take their names in the order of the structure, and a name that is already taken comes
// out changed, so this order has to match the one in which the writer names its tables. Indexes
// and foreign keys share one pool across all tables, as SQLite and PostgreSQL want index names
// unique beyond a single table.
SqlStructure::SqlStructure(const DatabaseStructure &structure, const StructureOptions &options,
                           Dialect dialect, bool systemTables)
    : structure_(structure), options_(options), dialect_(dialect) {
  // The names the rows' SQL gives: the reader's names of the tables, as
  // every table of the file takes one in turn, then the dialect's.
  UniqueNames readerNames, sqlNames, constraintNames;
  const NameLimit limit = IdentifierLimit(dialect);
  for (const TableStructure &t : structure.tables) {
    // A system table that is left out takes no name, so it cannot change the name of a later
    // table.
    if (t.system && !systemTables) continue;
    Names n;
    n.output = readerNames.Take(t.name, "Table");
    n.table = sqlNames.Take(SqlTableName(n.output, dialect), "Table", limit);
    TableInfo info;
    UniqueNames columnNames;
    for (size_t i = 0; i < t.fieldOrder.size(); ++i) {
      ColumnInfo c;
      c.name = t.fieldOrder[i];
      c.outputName = columnNames.Take(c.name, "Column" + std::to_string(i + 1));
      info.columns.push_back(c);
    }
    n.columns = ColumnNamesOf(info, dialect);
    for (const IndexStructure &i : t.indexes) {
      // The primary key is written without a name of its own, in CREATE TABLE.
      if (i.primary) continue;
      // An index Customer of table Orders asks for the name Orders_Customer. The map is keyed by
      // table and index together because two tables may each have an index of the same name.
      indexNames_[{t.name, i.name}] =
          constraintNames.Take(SqlName(n.table + "_" + i.name, dialect), "Index", limit);
    }
    names_.emplace(t.name, std::move(n));
  }
  for (const RelationshipStructure &r : structure.relationships) {
    // Null when the table was skipped above or is not in the structure; the relationship then
    // takes its name from the table's own name.
    const Names *n = NamesOf(r.table);
    relationNames_[r.name] = constraintNames.Take(
        SqlName((n ? n->table : r.table) + "_" + r.name, dialect), "Key", limit);
  }
}

const SqlStructure::Names *SqlStructure::NamesOf(const std::string &table) const {
  auto it = names_.find(table);
  return it == names_.end() ? nullptr : &it->second;
}

// A table counts as written when the constructor named it and the written_ test, if one is set,
// accepts its output name. Without such a test, each named table counts.
bool SqlStructure::Written(const std::string &table) const {
  const Names *n = NamesOf(table);
  return n != nullptr && (!written_ || written_(n->output));
}

// Ends with a line break because a -- comment runs to the end of its line: whatever follows in the
// SQL must start on a new one. The two leading blanks match the indent of the column lines.
std::string SqlStructure::Comment(const std::string &text) const {
  return "  -- " + Printable(text) + "\n";
}

// Returns the column's definition without indent or comma. What the dialect cannot say in the
// definition is appended to comments, which CreateTable puts above the line.
std::string SqlStructure::ColumnLine(const TableInfo &table, const TableStructure &t, size_t i,
                                     const std::string &sqlColumn, const Names &own,
                                     std::string *comments) const {
  // By its place: the names of a damaged table's columns may repeat.
  const ColumnInfo &c = table.columns[i];
  const bool text = c.kind == FieldKind::kText && own.mysqlText.count(c.name) != 0;
  std::string s =
      QuoteIdentifier(sqlColumn, dialect_) + " " + (text ? "TEXT" : ColumnType(c, dialect_));
  // A column the structure does not know gets its name and type alone.
  const ColumnStructure *cs = t.Column(c.name);
  if (cs == nullptr) return s;
  // With keys turned off this is null, which also rules out the inline key and AUTO_INCREMENT
  // below.
  const IndexStructure *key = options_.keys ? t.PrimaryKey() : nullptr;
  const bool autoNumber = IsAutoNumber(c, cs);
  const bool wholeKey = key != nullptr && key->columns == std::vector<std::string>{c.name};
  const bool inlineKey =
      dialect_ == Dialect::kSqlite && autoNumber && wholeKey && cs->accessType == kAccessLong;
  if (inlineKey) s += " PRIMARY KEY";
  // BY DEFAULT lets the INSERTs bring the numbers the rows already have; ALWAYS would refuse them.
  // AfterTable then moves the sequence past them.
  if (dialect_ == Dialect::kPostgres && autoNumber) s += " GENERATED BY DEFAULT AS IDENTITY";
  const bool leadsKey = key != nullptr && key->columns.front() == c.name;
  // MySQL accepts AUTO_INCREMENT only on a column that is indexed, and InnoDB wants it first in
  // that index, so it is given only to the leading column of the primary key.
  if (dialect_ == Dialect::kMysql && autoNumber && leadsKey) s += " AUTO_INCREMENT";
  if (options_.notNull && cs->required && !inlineKey) s += " NOT NULL";
  // Says so in a comment where the definition itself does not show it: in SQLite when the column
  // is not the inline key, in MySQL when it does not lead the key.
  if (options_.comments && autoNumber && dialect_ != Dialect::kPostgres && !inlineKey &&
      !(dialect_ == Dialect::kMysql && leadsKey)) {
    *comments += Comment(c.name + " is an AutoNumber");
  }
  // An AutoNumber gets no DEFAULT: PostgreSQL and MySQL refuse one next to identity or
  // AUTO_INCREMENT.
  if (options_.defaults && cs->defaultValue && !autoNumber) {
    // No literal comes back for a default that has no form in this dialect; its text is then kept
    // as a comment.
    const auto literal = DefaultLiteral(*cs->defaultValue, cs->accessType, cs->size, dialect_);
    if (literal) {
      s += " DEFAULT " + *literal;
    } else if (options_.comments) {
      *comments += Comment(c.name + " defaults to " + *cs->defaultValue);
    }
  }
  // PostgreSQL is absent here because its descriptions follow as COMMENT ON COLUMN in AfterTable.
  if (options_.comments && cs->description) {
    if (dialect_ == Dialect::kMysql) {
      s += " COMMENT " + MysqlComment(*cs->description);
    } else if (dialect_ == Dialect::kSqlite) {
      *comments += Comment(c.name + ": " + *cs->description);
    }
  }
  // The rule goes into a comment only when Constraints writes no CHECK for it. The "x" stands in
  // for the column name, since here it matters only whether the rule can be translated.
  if (options_.comments && cs->validationRule &&
      !(options_.checks && CheckCondition(*cs->validationRule, "x", cs->accessType, dialect_))) {
    *comments += Comment(c.name + " must satisfy " + *cs->validationRule +
                         (cs->validationText ? " (" + *cs->validationText + ")" : ""));
  }
  return s;
}

// Knows only the tables CreateTable has already handled; before that the answer is false.
bool SqlStructure::TextKeyed(const std::string &table,
                             const std::vector<std::string> &columns) const {
  auto it = mysqlText_.find(table);
  if (it == mysqlText_.end()) return false;
  return std::any_of(columns.begin(), columns.end(),
                     [&it](const std::string &c) { return it->second.count(c) != 0; });
}

// Tells whether the relationship can be a foreign key. When it cannot, why is set only if the
// reason is worth a comment; it stays untouched when relations are turned off or a table is not
// written, so a caller that reads it must pass an empty string.
bool SqlStructure::Usable(const RelationshipStructure &r, std::string *why) const {
  if (!options_.relations) return false;
  if (!r.enforced()) {
    *why = "not enforced";
    return false;
  }
  if (!Written(r.table) || !Written(r.referencedTable)) return false;
  const TableStructure *to = structure_.Table(r.referencedTable);
  const Names *from = NamesOf(r.table), *target = NamesOf(r.referencedTable);
  // Only a scratch string: the two lists are built to learn whether each column has an SQL name.
  std::string list;
  if (to == nullptr || from == nullptr || target == nullptr ||
      !ColumnList(r.columns, from->columns, dialect_, &list) ||
      !ColumnList(r.referencedColumns, target->columns, dialect_, &list)) {
    *why = "names columns the tables do not have";
    return false;
  }
  // A foreign key must refer to a primary key or unique index. With keys turned off neither is
  // written, so no relationship qualifies, whatever the structure declares.
  if (!options_.keys || !IsKey(*to, r.referencedColumns)) {
    *why = "the referenced columns are no key";
    return false;
  }
  if (TextKeyed(r.table, r.columns) || TextKeyed(r.referencedTable, r.referencedColumns)) {
    *why =
        "MySQL gets its text as TEXT (the table is too wide for VARCHARs), which no foreign "
        "key takes";
    return false;
  }
  return true;
}

// Call only after Usable returned true: both NamesOf results are dereferenced and the results of
// ColumnList are not checked.
std::string SqlStructure::ForeignKey(const RelationshipStructure &r) const {
  const Names &from = *NamesOf(r.table), &target = *NamesOf(r.referencedTable);
  std::string columns, referenced;
  ColumnList(r.columns, from.columns, dialect_, &columns);
  ColumnList(r.referencedColumns, target.columns, dialect_, &referenced);
  std::string s = "FOREIGN KEY (" + columns + ") REFERENCES " +
                  QuoteIdentifier(target.table, dialect_) + " (" + referenced + ")";
  if (r.cascadeUpdates()) s += " ON UPDATE CASCADE";
  if (r.cascadeDeletes()) s += " ON DELETE CASCADE";
  // MySQL has no deferrable constraints and would refuse the words.
  if (dialect_ != Dialect::kMysql) s += kDeferred;
  return s;
}

// The names come from CreateTable and not from names_, because only those carry mysqlText, which
// gives the key its prefixes.
std::vector<std::string> SqlStructure::Constraints(const TableStructure &t,
                                                   const Names &names) const {
  std::vector<std::string> out;
  const IndexStructure *key = options_.keys ? t.PrimaryKey() : nullptr;
  std::string list;
  // A key with a column that has no SQL name is left out whole, not written with fewer columns,
  // which could make distinct rows collide.
  if (key != nullptr &&
      ColumnList(key->columns, names.columns, dialect_, &list, &names.mysqlText)) {
    const ColumnStructure *only = key->columns.size() == 1 ? t.Column(key->columns[0]) : nullptr;
    // ColumnLine has already put PRIMARY KEY on such a column, and a table may declare it only
    // once.
    const bool inlineKey = dialect_ == Dialect::kSqlite && only != nullptr && only->autoNumber &&
                           only->accessType == kAccessLong;
    if (!inlineKey) out.push_back("PRIMARY KEY (" + list + ")");
  }
  for (const ColumnStructure &c : t.columns) {
    auto it = names.columns.find(c.name);
    if (!options_.checks || !c.validationRule || it == names.columns.end()) continue;
    const auto condition = CheckCondition(*c.validationRule, QuoteIdentifier(it->second, dialect_),
                                          c.accessType, dialect_);
    if (condition) out.push_back("CHECK (" + *condition + ")");
  }
  // SQLite cannot add a foreign key to an existing table, so its keys go here, where they may name
  // a table that is created later. The other dialects get theirs from AtEnd.
  if (dialect_ != Dialect::kSqlite) return out;
  std::string why;
  for (const RelationshipStructure &r : structure_.relationships) {
    if (r.table == t.name && Usable(r, &why)) out.push_back(ForeignKey(r));
  }
  return out;
}

std::string SqlStructure::CreateTable(const TableInfo &table, const std::string &name) const {
  const TableStructure *t = structure_.Table(table.name);
  // A table without known structure falls back to the plain statement with typed columns.
  if (t == nullptr || table.columns.empty()) return CreateTableStatement(table, name, dialect_);
  Names own;
  own.table = name;
  own.columns = ColumnNamesOf(table, dialect_);
  own.mysqlText = MysqlTextColumns(table, dialect_);
  const std::vector<std::string> sqlColumns = SqlColumnNames(table, dialect_);
  // Kept for TextKeyed, which needs it for both tables of a relationship once all tables are made.
  for (const auto &c : own.mysqlText) mysqlText_[t->name].insert(c.first);
  std::string s = "CREATE TABLE " + QuoteIdentifier(name, dialect_) + " (";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    std::string comments;
    // SQLite has no COMMENT clause, so the table's description stands above the first column.
    // Inside the statement it is kept in the schema, where SQLite stores the statement's text.
    if (i == 0 && options_.comments && t->description && dialect_ == Dialect::kSqlite) {
      comments = Comment(*t->description);
    }
    const std::string line = ColumnLine(table, *t, i, sqlColumns[i], own, &comments);
    // The comma comes before the comments, because after a -- it would be part of the comment.
    s += (i == 0 ? "\n" : ",\n") + comments + "  " + line;
  }
  for (const std::string &c : Constraints(*t, own)) s += ",\n  " + c;
  // MySQL's tables hold UTF-8 and compare it byte for byte, as the rows'
  // SQL makes them.
  s += dialect_ == Dialect::kMysql ? "\n) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin" : "\n)";
  if (options_.comments && t->description && dialect_ == Dialect::kMysql) {
    s += " COMMENT=" + MysqlComment(*t->description);
  }
  return s + ";\n";
}

// What follows the rows: indexes and descriptions when the table was created here, and in
// PostgreSQL the AutoNumber sequences when rows were loaded. Building the indexes last spares
// their upkeep during the load, and a unique index then reports duplicates after the rows.
std::string SqlStructure::AfterTable(const TableInfo &table, const std::string &name, bool rows,
                                     bool created) const {
  const TableStructure *t = structure_.Table(table.name);
  if (t == nullptr || table.columns.empty()) return std::string();
  const std::map<std::string, std::string> columns = ColumnNamesOf(table, dialect_);
  const std::map<std::string, uint32_t> text = MysqlTextColumns(table, dialect_);
  const std::string quoted = QuoteIdentifier(name, dialect_);
  std::string s, list;
  for (const IndexStructure &i : t->indexes) {
    if (!created || !options_.keys || i.primary) continue;
    auto named = indexNames_.find({t->name, i.name});
    // An index with an unknown column is left out: a unique one on the remaining columns would
    // refuse rows the database allows.
    if (named == indexNames_.end() || !ColumnList(i.columns, columns, dialect_, &list, &text)) {
      continue;
    }
    s += std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " +
         QuoteIdentifier(named->second, dialect_) + " ON " + quoted + " (" + list + ");\n";
  }
  const bool postgres = dialect_ == Dialect::kPostgres;
  if (created && postgres && options_.comments && t->description) {
    s += "COMMENT ON TABLE " + quoted + " IS ";
    AppendStringLiteral(s, *t->description, dialect_);
    s += ";\n";
  }
  for (const ColumnInfo &c : table.columns) {
    const ColumnStructure *cs = t->Column(c.name);
    const std::string column = QuoteIdentifier(columns.at(c.name), dialect_);
    if (created && postgres && options_.comments && cs != nullptr && cs->description) {
      s += "COMMENT ON COLUMN " + quoted + "." + column + " IS ";
      AppendStringLiteral(s, *cs->description, dialect_);
      s += ";\n";
    }
    if (rows && postgres && IsAutoNumber(c, cs)) {
      // The next AutoNumber comes after the highest one loaded.
      s += "SELECT setval(pg_get_serial_sequence(";
      // pg_get_serial_sequence reads its first argument as an identifier, so the table name goes
      // in with its quotes; the second is taken as it stands, so the column name goes in without.
      AppendStringLiteral(s, quoted, dialect_);
      s += ", ";
      AppendStringLiteral(s, columns.at(c.name), dialect_);
      // The false makes the given number the next one handed out: with 41 as the highest value the
      // next is 42, and in an empty table COALESCE gives 0, so numbering starts at 1.
      s += "), COALESCE(MAX(" + column + "), 0) + 1, false) FROM " + quoted + ";\n";
    }
  }
  return s;
}

bool SqlStructure::HasRelations() const {
  std::string why;
  for (const RelationshipStructure &r : structure_.relationships) {
    if (Usable(r, &why)) return true;
  }
  return false;
}

// Foreign keys come last because both tables must exist by then, and the rows are checked once as
// each key is added.
std::string SqlStructure::AtEnd() const {
  std::string s;
  for (const RelationshipStructure &r : structure_.relationships) {
    std::string why;
    if (Usable(r, &why)) {
      if (dialect_ == Dialect::kSqlite) continue;  // made with the table
      s += "ALTER TABLE " + QuoteIdentifier(NamesOf(r.table)->table, dialect_) +
           " ADD CONSTRAINT " + QuoteIdentifier(relationNames_.at(r.name), dialect_) + " " +
           ForeignKey(r) + ";\n";
    } else if (options_.comments && options_.relations && !why.empty()) {
      // Drops the two blanks with which Comment indents for column lines.
      s += Comment("relationship " + r.name + " of " + r.table + " to " + r.referencedTable + ": " +
                   why)
               .substr(2);
    }
  }
  if (!options_.comments) return s;
  for (const QueryStructure &q : structure_.queries) {
    // A blank line goes before each query except when nothing has been written yet.
    s += std::string(s.empty() ? "" : "\n") + "-- Saved query \"" + Printable(q.name) + "\":\n";
    if (q.sql.empty()) {
      s += Comment("not rebuilt: " + q.problem).substr(2);
      continue;
    }
    // Each line of the query needs its own --, or from the second line on it would run as SQL.
    // "SELECT a\nFROM t" is cut at 8 and goes on at 9; on the last line find returns npos, and
    // substr stops at the end of the text.
    size_t from = 0;
    while (from < q.sql.size()) {
      const size_t end = q.sql.find('\n', from);
      s += "-- " + Printable(q.sql.substr(from, end - from)) + "\n";
      from = end == std::string::npos ? q.sql.size() : end + 1;
    }
  }
  return s;
}

}  // namespace mdbhost
