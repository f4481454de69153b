/*
 * Rebuilds the SQL text of a saved query from the rows of its definition. RebuildLaterQuery checks
 * that the rows are framed by a start and an end row, and Take then sorts each row between them
 * into one Parts. Nothing is written until all rows are in, when Statement picks the union, select
 * or crosstab form and FromClause nests the joins. Whatever is not understood ends the rebuild
 * with a reason in *problem instead of leaving a clause out. Within these helpers an empty string
 * or false means failure.
 */
#include "reading/later_query_text.h"

#include <iterator>

#include "reading/query_text.h"

namespace mdbhost {

namespace {

// The attribute of a row says which clause it feeds. Numbers without a name here, such as 4 and
// 10, reach Take's default and refuse the query, as does a start or end row in the middle.
enum Attribute : int {
  kStart = 0,
  kKind = 1,
  kParameter = 2,
  kOptions = 3,
  kSource = 5,
  kOutput = 6,
  kJoin = 7,
  kWhere = 8,
  kGroupBy = 9,
  kOrderBy = 11,
  kEnd = 255,
};
enum Kind : int { kSelect = 1, kCrosstab = 6, kUnion = 9 };
constexpr int kAllColumns = 1;
constexpr int kDistinct = 2;
constexpr int kDistinctRow = 8;
constexpr int kTop = 16;
// The mask is 27, so a flag of 4, for example, has a bit outside it and the query is refused.
constexpr int kKnownOptions = kAllColumns | kDistinct | kDistinctRow | kTop;
enum Role : int { kValue = 0, kColumnHeading = 1, kRowHeading = 2 };
// By a join's Flag.
constexpr const char *kJoinWords[] = {nullptr, " INNER JOIN ", " LEFT JOIN ", " RIGHT JOIN "};
// A parameter's type in SQL, by its Access type number.
constexpr const char *kParameterTypes[] = {
    nullptr,      "Bit",      "Byte",   "Short", "Long",       "Currency", "IEEESingle",
    "IEEEDouble", "DateTime", "Binary", "Text",  "LongBinary", "Memo",
};

// Serves both the outputs and the GROUP BY expressions; the latter carry no alias.
struct Output {
  std::string expression;
  std::optional<std::string> alias;
  int role = kValue;
};

// kind indexes kJoinWords. Take admits only 1 to 3, so the null entry at 0 is not reached.
struct Join {
  std::string left, right, on;
  int kind = 1;
};

// A table the query reads: the name its joins know it by (its alias, or
// its own), and how FROM writes it.
struct Source {
  std::string name, text;
};

// The lists keep the order of the rows, which becomes the order in the SQL. Without a kind row the
// query counts as a select.
struct Parts {
  int kind = kSelect;
  int options = 0;
  std::string top;
  std::vector<std::string> parameters, unionParts, where, order;
  std::vector<Source> sources;
  std::vector<Output> outputs, groups;
  std::vector<Join> joins;
};

std::string Joined(const std::vector<std::string> &parts, const char *between) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i > 0 ? between : "") + parts[i];
  return s;
}

std::string WithAlias(const std::string &what, const std::optional<std::string> &alias) {
  if (!alias || alias->empty()) return what;
  return what + " AS " + AccessName(*alias);
}

// A parameter's name as the query's conditions write it: each part of a
// form's control (Forms!Orders!OrderID) in brackets.
std::string ParameterName(const std::string &name) {
  // Each "!" closes one bracket and opens the next: Forms!Orders!OrderID becomes
  // [Forms]![Orders]![OrderID].
  std::string s = "[";
  for (char c : name) s += c == '!' ? std::string("]![") : std::string(1, c);
  return s + "]";
}

// Handles the kind, options and parameter rows. Returning false with *problem untouched means that
// the row lacks a field; RebuildLaterQuery then words the reason.
bool TakeHead(const QueryRow &row, Parts *parts, std::string *problem) {
  const int flag = row.flag.value_or(0);
  if (row.attribute == kKind) {
    parts->kind = row.flag.value_or(kSelect);
    if (parts->kind == kSelect || parts->kind == kCrosstab || parts->kind == kUnion) return true;
    *problem = "it is a query of kind " + std::to_string(parts->kind) + ", which is not rebuilt";
    return false;
  }
  if (row.attribute == kOptions) {
    parts->options = flag;
    if ((flag & ~kKnownOptions) != 0) {
      *problem = "its options hold bits (" + std::to_string(flag) + ") whose meaning is not known";
      return false;
    }
    // The count after TOP comes from the row's name1, which is required only when the TOP bit is
    // set.
    if ((flag & kTop) == 0) return true;
    if (!row.name1) return false;
    parts->top = *row.name1;
    return true;
  }
  // Only parameter rows get this far. The flag must be 1 to 12, since entry 0 of the table is
  // null: OrderID with flag 4 gives "[OrderID] Long".
  const bool typed = flag > 0 && static_cast<size_t>(flag) < std::size(kParameterTypes);
  if (!row.name1 || !typed) return false;
  parts->parameters.push_back(ParameterName(*row.name1) + " " + kParameterTypes[flag]);
  return true;
}

bool TakeSource(const QueryRow &row, Parts *parts) {
  if (row.expression) {
    // A part of a union: its own SQL.
    parts->unionParts.push_back(*row.expression);
    return true;
  }
  if (!row.name1) return false;
  // Joins refer to an aliased table by its alias, so that is the name FromClause must find. This
  // also keeps two uses of one table apart.
  const bool aliased = row.name2 && !row.name2->empty();
  parts->sources.push_back(
      {aliased ? *row.name2 : *row.name1, WithAlias(AccessName(*row.name1), row.name2)});
  return true;
}

// Takes one row; false when it cannot be rebuilt (with the reason, or an
// empty one for a row that lacks what it needs).
bool Take(const QueryRow &row, Parts *parts, std::string *problem) {
  switch (row.attribute) {
    case kKind:
    case kOptions:
    case kParameter:
      return TakeHead(row, parts, problem);
    case kSource:
      return TakeSource(row, parts);
    case kOutput:
      if (!row.expression) return false;
      parts->outputs.push_back({*row.expression, row.name1, row.flag.value_or(kValue)});
      return true;
    case kJoin:
      if (!row.name1 || !row.name2 || !row.expression) return false;
      // A missing flag reads as 0 and is refused here, which is why *row.flag can be dereferenced
      // below.
      if (row.flag.value_or(0) < 1 || row.flag.value_or(0) >= int{std::size(kJoinWords)}) {
        *problem =
            "it joins by kind " + std::to_string(row.flag.value_or(0)) + ", which is not known";
        return false;
      }
      parts->joins.push_back({*row.name1, *row.name2, *row.expression, *row.flag});
      return true;
    case kWhere:
      if (!row.expression) return false;
      parts->where.push_back(*row.expression);
      return true;
    case kGroupBy:
      if (!row.expression) return false;
      parts->groups.push_back({*row.expression, std::nullopt, row.flag.value_or(kValue)});
      return true;
    case kOrderBy:
      if (!row.expression) return false;
      // A missing name1 does not equal "D", so such a row sorts ascending with no word added.
      parts->order.push_back(*row.expression + (row.name1 == std::string("D") ? " DESC" : ""));
      return true;
    default:
      *problem = "its definition holds rows of attribute " + std::to_string(row.attribute) +
                 ", whose meaning is not known";
      return false;
  }
}

// What FROM reads: the tables, each join taking the two groups its tables
// stand in into one. Empty, with the reason, when a join names a table the
// query does not read or two already joined.
std::string FromClause(const Parts &parts, std::string *problem) {
  struct Group {
    std::string text;
    bool joined = false;
    std::vector<std::string> names;
  };
  // Each table starts as a group of its own; a join merges two groups, and those left at the end
  // are listed with commas.
  std::vector<Group> groups;
  for (const Source &s : parts.sources) groups.push_back({s.text, false, {s.name}});
  // Answers groups.size() for a name in no group. Positions hold only until the next erase, so
  // they are looked up afresh for each join.
  auto groupOf = [&groups](const std::string &name) {
    for (size_t g = 0; g < groups.size(); ++g) {
      for (const std::string &n : groups[g].names)
        if (n == name) return g;
    }
    return groups.size();
  };
  auto wrapped = [](const Group &g) { return g.joined ? "(" + g.text + ")" : g.text; };
  for (const Join &j : parts.joins) {
    const size_t left = groupOf(j.left);
    const size_t right = groupOf(j.right);
    if (left == groups.size() || right == groups.size() || left == right) {
      *problem = "a join of " + j.left + " and " + j.right + " does not follow its tables";
      return std::string();
    }
    // The merged group stays at the lower position, so erasing the higher one leaves the reference
    // valid.
    Group &into = groups[std::min(left, right)];
    // The text follows the join's own left and right, not the positions, because LEFT and RIGHT
    // JOIN depend on the side. With tables A, B, C, an inner join of A and B on x and then a left
    // join of B and C on y give "(A INNER JOIN B ON x) LEFT JOIN C ON y".
    into.text = wrapped(groups[left]) + kJoinWords[j.kind] + wrapped(groups[right]) + " ON " + j.on;
    into.joined = true;
    const Group &other = groups[std::max(left, right)];
    // The names must be copied before the erase below, which destroys the group that other refers
    // to.
    into.names.insert(into.names.end(), other.names.begin(), other.names.end());
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(std::max(left, right)));
  }
  std::vector<std::string> texts;
  for (const Group &g : groups) texts.push_back(g.text);
  return Joined(texts, ", ");
}

std::string SelectWords(const Parts &parts) {
  std::string s = "SELECT ";
  // DISTINCT wins when both bits are set. Options of 18 with a top of 5 give "SELECT DISTINCT TOP
  // 5 ".
  if ((parts.options & kDistinct) != 0) {
    s += "DISTINCT ";
  } else if ((parts.options & kDistinctRow) != 0) {
    s += "DISTINCTROW ";
  }
  if ((parts.options & kTop) != 0) s += "TOP " + parts.top + " ";
  return s;
}

// The outputs of a role (any, for -1), with their aliases or without.
std::vector<std::string> Texts(const std::vector<Output> &outputs, int role, bool aliases) {
  std::vector<std::string> texts;
  for (const Output &o : outputs) {
    if (role >= 0 && o.role != role) continue;
    texts.push_back(aliases ? WithAlias(o.expression, o.alias) : o.expression);
  }
  return texts;
}

// Each part's own SQL, its lines ended as the others' and without the line
// end it may close with.
std::string UnionText(const Parts &parts) {
  std::vector<std::string> selects;
  for (const std::string &stored : parts.unionParts) {
    std::string part;
    for (size_t i = 0; i < stored.size(); ++i) {
      // Skips only a carriage return that a line feed follows; the line feed itself is kept on the
      // next pass.
      if (stored.compare(i, 2, "\r\n") != 0) part += stored[i];
    }
    while (!part.empty() && (part.back() == '\n' || part.back() == ' ')) part.pop_back();
    selects.push_back(part);
  }
  // The distinct bit belongs to the whole query, so the same operator stands between all parts.
  std::string s = Joined(selects, (parts.options & kDistinct) != 0 ? "\nUNION " : "\nUNION ALL ");
  if (!parts.order.empty()) s += "\nORDER BY " + Joined(parts.order, ", ");
  return s;
}

// SELECT ... ORDER BY of a select query or a crosstab (whose value and
// column heading the caller writes); empty with the reason when it cannot
// be written.
std::string SelectText(const Parts &parts, std::string *problem) {
  const bool crosstab = parts.kind == kCrosstab;
  // In a crosstab only the row headings are listed here; Statement puts the value in TRANSFORM and
  // the column heading in PIVOT.
  std::vector<std::string> columns = Texts(parts.outputs, crosstab ? kRowHeading : -1, true);
  if ((parts.options & kAllColumns) != 0) columns.insert(columns.begin(), "*");
  if (columns.empty()) columns.push_back("*");
  const std::string from = FromClause(parts, problem);
  // Statement has made sure there is a table, so an empty text can only mean a join that failed,
  // with its reason already set.
  if (from.empty()) return std::string();
  std::string s = SelectWords(parts) + Joined(columns, ", ") + "\nFROM " + from;
  if (!parts.where.empty()) s += "\nWHERE " + Joined(parts.where, " AND ");
  std::vector<std::string> groups;
  for (const Output &g : parts.groups) {
    // A crosstab's column heading is grouped by PIVOT, so it is left out of GROUP BY.
    if (!crosstab || g.role != kColumnHeading) groups.push_back(g.expression);
  }
  if (!groups.empty()) s += "\nGROUP BY " + Joined(groups, ", ");
  if (!parts.order.empty()) s += "\nORDER BY " + Joined(parts.order, ", ");
  return s;
}

// The whole statement of the parts taken; empty with the reason.
std::string Statement(const Parts &parts, std::string *problem) {
  if (parts.kind == kUnion) {
    if (parts.unionParts.size() < 2 || !parts.sources.empty()) {
      *problem = "its definition is no union of two or more parts";
      return std::string();
    }
    return UnionText(parts);
  }
  if (parts.sources.empty() || !parts.unionParts.empty()) {
    *problem = parts.sources.empty() ? "its definition names no table"
                                     : "it holds a part of a union, but is none";
    return std::string();
  }
  if (parts.kind != kCrosstab) return SelectText(parts, problem);
  // An output row without a flag has the role of value, so it counts towards the single value
  // allowed here.
  const std::vector<std::string> value = Texts(parts.outputs, kValue, true);
  const std::vector<std::string> heading = Texts(parts.outputs, kColumnHeading, false);
  if (value.size() != 1 || heading.size() != 1) {
    *problem = "its crosstab has not one value and one column heading";
    return std::string();
  }
  const std::string select = SelectText(parts, problem);
  if (select.empty()) return std::string();
  return "TRANSFORM " + value[0] + "\n" + select + "\nPIVOT " + heading[0];
}

}  // namespace

// *sql is written only on success. *problem must be empty on entry, since an empty one after a
// failed Take is what calls for the general reason.
bool RebuildLaterQuery(const std::vector<QueryRow> &rows, std::string *sql, std::string *problem) {
  if (rows.empty() || rows.front().attribute != kStart || rows.back().attribute != kEnd) {
    *problem = "its definition does not run from its start row to its end row";
    return false;
  }
  Parts parts;
  // The first and last rows were checked above and are passed over. No row can be both start and
  // end, so there are at least two.
  for (size_t i = 1; i + 1 < rows.size(); ++i) {
    if (Take(rows[i], &parts, problem)) continue;
    if (problem->empty()) {
      *problem = "a row of attribute " + std::to_string(rows[i].attribute) + " lacks what it needs";
    }
    return false;
  }
  const std::string statement = Statement(parts, problem);
  if (statement.empty()) return false;
  std::string s;
  // The declaration is a statement of its own before the query, as in "PARAMETERS [OrderID] Long;"
  // and then the SELECT on the next line.
  if (!parts.parameters.empty()) s = "PARAMETERS " + Joined(parts.parameters, ", ") + ";\n";
  *sql = s + statement + ";\n";
  return true;
}

}  // namespace mdbhost
