/*
 * Checks the tables read for two signs of damage: a catalog row met twice, and a row count other
 * than the one on the definition page. Each finding adds a line and the table's name.
 */
#include "reading/stated_counts.h"

#include <cstdint>
#include <set>

#include "reading/file_layout.h"

namespace mdbhost {

namespace {

// The row count the table's definition page keeps, 0 when it keeps none or
// cannot be read.
uint32_t StatedRows(const PageSource &read, uint16_t definitionPage) {
  uint8_t page[layout::kPageSize];
  if (definitionPage == 0 || !read(definitionPage, page)) return 0;
  const uint8_t *p = page + layout::kDefinitionRowCountOffset;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

CountDamage CheckStatedCounts(const PageSource &read, const std::vector<TableRead> &tables) {
  CountDamage damage;
  std::set<uint32_t> rowsMet;
  for (const TableRead &t : tables) {
    // Position 0 is never taken for a repeat. The insert comes before the test for passed-over
    // tables, so those count as met too.
    if (t.rowPosition != 0 && !rowsMet.insert(t.rowPosition).second) {
      damage.lines.push_back("table \"" + t.name + "\": its catalog row comes a second time");
      damage.tables.push_back(t.name);
      continue;
    }
    if (t.passedOver || t.partial) continue;
    const uint32_t stated = StatedRows(read, t.definitionPage);
    // A stated 0 cannot be told from a page that was not read, so it proves nothing.
    if (stated == 0 || stated == t.rows) continue;
    damage.lines.push_back("table \"" + t.name + "\": " + std::to_string(t.rows) +
                           " rows read, the table says it holds " + std::to_string(stated));
    damage.tables.push_back(t.name);
  }
  return damage;
}

}  // namespace mdbhost
