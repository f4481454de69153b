// The SQL of a saved query as Access writes it, rebuilt from the rows of its
// definition in stored order:
//   Attribute | Name1 | Name2 | Expression | Flag | What it is
//           0 |       |       |            |      | the start
//           1 |       |       |            | 1    | a select query with
//             |       |       |            |      | DISTINCTROW (0 or no such
//             |       |       |            |      | row: without)
//           5 | table | alias |            |      | a table the query reads
//           6 | alias |       | expression |      | an output column
//           8 |       |       | condition  |      | the WHERE condition
//           9 | D     |       | expression |      | an ORDER BY term (D:
//             |       |       |            |      | descending)
//         255 |       |       |            |      | the end
// Joins, grouping, parameters and the other kinds of query keep rows of
// attributes not listed here, whose meaning the files of this layout do not
// show; a query holding one, or a kind other than those above, is not
// rebuilt.
//
//   SELECT DISTINCTROW Orders.ID, Orders.Total AS Amount
//   FROM Orders
//   WHERE Orders.Total>10
//   ORDER BY Orders.Total;
#ifndef MDBFILTER_HOST_QUERY_TEXT_H
#define MDBFILTER_HOST_QUERY_TEXT_H

#include <string>
#include <string_view>
#include <vector>

#include "reading/structure_model.h"

namespace mdbhost {

// True with the SQL (lines ended by "\n"); false with the reason.
bool RebuildQuery(const std::vector<QueryRow> &rows, std::string *sql, std::string *problem);

// A name as Access SQL writes it: bracketed unless it is a plain name
// (letters, digits and underscores, not beginning with a digit).
std::string AccessName(std::string_view name);

}  // namespace mdbhost

#endif
