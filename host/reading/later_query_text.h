// The SQL of a saved query of a later layout (Jet 3 on), rebuilt from the
// rows of its definition (sorted by attribute, in stored order within one).
// The later layouts number the rows otherwise than the older one
// (query_text.h); their attributes, as the queries of the real files show
// them:
//   Attribute | Name1   | Name2  | Expression | Flag | What it is
//           0 |         |        |            |      | the start
//           1 |         |        |            | kind | 1 (or no such row) a
//             |         |        |            |      | select query, 6 a
//             |         |        |            |      | crosstab, 9 a union
//           2 | name    |        |            | type | a parameter, its type
//             |         |        |            |      | the Access type number
//           3 | TOP's n |        |            | bits | 1 every column (*), 2
//             |         |        |            |      | DISTINCT (in a union:
//             |         |        |            |      | UNION, else UNION ALL),
//             |         |        |            |      | 8 DISTINCTROW, 16 TOP n
//           5 | table   | alias  |            |      | a table or query read;
//             |         | (part) | (its SQL)  |      | in a union, each part
//           6 | alias   |        | expression | role | an output column; in a
//             |         |        |            |      | crosstab, role 0 the
//             |         |        |            |      | value, 1 the column
//             |         |        |            |      | heading, 2 a row heading
//           7 | left    | right  | ON         | 1..3 | a join: 1 INNER, 2 LEFT,
//             |         |        |            |      | 3 RIGHT
//           8 |         |        | condition  |      | the WHERE condition
//           9 |         |        | expression | role | a GROUP BY term (role 1:
//             |         |        |            |      | the column heading's)
//          11 | D       |        | expression |      | an ORDER BY term (D:
//             |         |        |            |      | descending)
//         255 |         |        |            |      | the end
// Of these, the real files show every one but a LEFT join (2, the number
// between the two they show) and options of a crosstab. Other kinds of
// query (make-table, append, update, delete, ...), other attributes (HAVING
// among them) and other option bits are not in them; a query holding one
// is not rebuilt, and says why. Joins nest as the engine writes them: each
// joins what its two tables already stand in.
//
//   PARAMETERS [Beginning Date] DateTime;
//   SELECT DISTINCTROW TOP 10 Orders.OrderID, Sum(Orders.Freight) AS Total
//   FROM Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID
//   WHERE ((Orders.OrderDate)>[Beginning Date])
//   GROUP BY Orders.OrderID
//   ORDER BY Orders.OrderID DESC;
#ifndef MDBFILTER_HOST_LATER_QUERY_TEXT_H
#define MDBFILTER_HOST_LATER_QUERY_TEXT_H

#include <string>
#include <vector>

#include "reading/structure_model.h"

namespace mdbhost {

// True with the SQL (lines ended by "\n"); false with the reason.
bool RebuildLaterQuery(const std::vector<QueryRow> &rows, std::string *sql, std::string *problem);

}  // namespace mdbhost

#endif
