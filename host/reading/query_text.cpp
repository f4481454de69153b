/*
 * Rebuilds the SQL of a simple select query from its definition rows. RebuildQuery passes each row
 * between the start and the end to Take, which sorts it by attribute into the lists of Parts; the
 * lists are then joined into clauses. Terms keep the order of their rows within a clause, while
 * the clauses stand in SQL's order. The first row that Take refuses ends the work with its reason,
 * and sql is left untouched.
 */
#include "reading/query_text.h"

namespace mdbhost {

namespace {

enum Attribute : int {
  kStart = 0,
  kKind = 1,
  kSource = 5,
  kOutput = 6,
  kWhere = 8,
  kOrderBy = 9,
  kEnd = 255,
};
constexpr int kSelectDistinctRow = 1;

struct Parts {
  bool distinctRow = false;
  std::vector<std::string> sources, outputs, conditions, order;
};

bool IsPlainName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    // Only ASCII letters count, so a name with an accented letter in UTF-8 ends up in brackets.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

std::string WithAlias(const std::string &what, const std::optional<std::string> &alias) {
  if (!alias || alias->empty()) return what;
  return what + " AS " + AccessName(*alias);
}

// Takes one row; false with the reason when it cannot be rebuilt.
bool Take(const QueryRow &row, Parts *parts, std::string *problem) {
  switch (row.attribute) {
    case kKind:
      // A missing flag counts as 0. Past this test the flag is present and not 0, so *row.flag can
      // be read below.
      if (row.flag.value_or(0) == 0 || row.flag == kSelectDistinctRow) {
        parts->distinctRow = row.flag == kSelectDistinctRow;
        return true;
      }
      *problem = "it is a query of kind " + std::to_string(*row.flag) + ", which is not known";
      return false;
    case kSource:
      // The break leads to the message after the switch. A source with an expression is refused
      // too, rather than written without it.
      if (!row.name1 || row.expression) break;
      parts->sources.push_back(WithAlias(AccessName(*row.name1), row.name2));
      return true;
    case kOutput:
      if (!row.expression) break;
      parts->outputs.push_back(WithAlias(*row.expression, row.name1));
      return true;
    case kWhere:
      if (!row.expression) break;
      parts->conditions.push_back(*row.expression);
      return true;
    case kOrderBy:
      if (!row.expression) break;
      // A missing name1 compares unequal to "D", so the term stays ascending.
      parts->order.push_back(*row.expression + (row.name1 == std::string("D") ? " DESC" : ""));
      return true;
    default:
      *problem = "its definition holds rows of attribute " + std::to_string(row.attribute) +
                 ", whose meaning is not known";
      return false;
  }
  *problem = "a row of attribute " + std::to_string(row.attribute) + " lacks what it needs";
  return false;
}

std::string Joined(const std::vector<std::string> &parts, const char *between) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i > 0 ? between : "") + parts[i];
  return s;
}

}  // namespace

std::string AccessName(std::string_view name) {
  if (IsPlainName(name)) return std::string(name);
  std::string s = "[";
  // A closing bracket is doubled so that it does not end the name: a]b becomes [a]]b].
  for (char c : name) s += c == ']' ? std::string("]]") : std::string(1, c);
  return s + "]";
}

bool RebuildQuery(const std::vector<QueryRow> &rows, std::string *sql, std::string *problem) {
  // The test for no rows has to come first, as front() and back() need one. Start and end differ,
  // so at least two rows are there afterwards.
  if (rows.empty() || rows.front().attribute != kStart || rows.back().attribute != kEnd) {
    *problem = "its definition does not run from its start row to its end row";
    return false;
  }
  Parts parts;
  for (size_t i = 1; i + 1 < rows.size(); ++i) {
    if (!Take(rows[i], &parts, problem)) return false;
  }
  if (parts.sources.empty()) {
    *problem = "its definition names no table";
    return false;
  }
  std::string s = parts.distinctRow ? "SELECT DISTINCTROW " : "SELECT ";
  s += parts.outputs.empty() ? "*" : Joined(parts.outputs, ", ");
  s += "\nFROM " + Joined(parts.sources, ", ");
  if (!parts.conditions.empty()) s += "\nWHERE " + Joined(parts.conditions, " AND ");
  if (!parts.order.empty()) s += "\nORDER BY " + Joined(parts.order, ", ");
  *sql = s + ";\n";
  return true;
}

}  // namespace mdbhost
