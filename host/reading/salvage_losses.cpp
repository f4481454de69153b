/*
 * Compares the tables the reader began with what the file's pages and its catalog say, and puts
 * the difference into words. FindCutShort looks at the tables read, FindLost at those the catalog
 * lists; both append to the same lines, so the cut-short tables come first there. FindLosses then
 * adds the line for a catalog that is itself cut off, and builds the summary from the counts and
 * names.
 */
#include "reading/salvage_losses.h"

#include <set>

#include "reading/catalog_listing.h"
#include "reading/file_layout.h"

namespace mdbhost {

namespace {

std::string Quoted(const std::vector<std::string> &names) {
  std::string s;
  for (const std::string &n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
  return s;
}

std::string Tables(size_t n) {
  return std::to_string(n) + (n == 1 ? " table" : " tables");
}

// The tables read whose data pages go on beyond what the file holds.
void FindCutShort(const PageSource &read, const std::vector<TableRead> &tables,
                  SalvageLosses *losses) {
  for (const TableRead &t : tables) {
    if (t.passedOver || t.partial) continue;
    uint32_t page = FirstUnreadDataPage(read, t.definitionPage);
    // Page 0 stands for no unread data page, so the table is whole.
    if (page == 0) continue;
    losses->cutShort.push_back(t.name);
    losses->lines.push_back("incomplete: table \"" + t.name + "\" cut short, " +
                            std::to_string(t.rows) +
                            " records kept: its data pages go on at page " + std::to_string(page) +
                            ", beyond the end of the file");
  }
}

// The tables the catalog lists whose section the reader never began.
std::vector<std::string> FindLost(const PageSource &read, const CatalogListing &listing,
                                  const std::vector<TableRead> &tables,
                                  const std::function<std::string(const std::string &)> &decode,
                                  SalvageLosses *losses) {
  // Tables are matched by the position of their catalog row, not by name, since the name in the
  // outputs may differ from the catalog's. Tables passed over or read in part count as begun as
  // well, and are not called lost.
  std::set<uint32_t> begun;
  for (const TableRead &t : tables) begun.insert(t.rowPosition);
  std::vector<std::string> lost;
  uint8_t page[layout::kPageSize];
  for (const CatalogTable &t : listing.tables) {
    if (begun.count(t.rowPosition) != 0) continue;
    std::string name = decode(t.name);
    lost.push_back(name);
    // The page is read only to learn whether it can be; its bytes are not used.
    std::string why = read(t.definitionPage, page)
                          ? "the reader did not come to it"
                          : "its definition page " + std::to_string(t.definitionPage) +
                                " lies beyond the end of the file";
    losses->lines.push_back("incomplete: table \"" + name + "\" lost: " + why);
  }
  return lost;
}

}  // namespace

SalvageLosses FindLosses(const PageSource &read, const std::vector<TableRead> &tables,
                         const std::function<std::string(const std::string &)> &decode) {
  SalvageLosses losses;
  FindCutShort(read, tables, &losses);
  CatalogListing listing = ListUserTables(read);
  std::vector<std::string> lost = FindLost(read, listing, tables, decode, &losses);
  std::vector<std::string> parts;
  // The summary names the lost tables before the cut-short ones, the other way round from the
  // lines.
  if (!lost.empty()) parts.push_back(Tables(lost.size()) + " lost (" + Quoted(lost) + ")");
  if (!losses.cutShort.empty()) {
    parts.push_back(Tables(losses.cutShort.size()) + " cut short (" + Quoted(losses.cutShort) +
                    ")");
  }
  if (listing.unreadPage != 0) {
    std::string unread = std::to_string(listing.unreadPage);
    losses.lines.push_back("incomplete: the object catalog goes on at page " + unread +
                           ", beyond the end of the file: the tables it lists from there are lost");
    // The wording depends on whether a part stands before it. With table A lost and the catalog
    // cut at page 40, the summary reads: 1 table lost ("A"), and the tables the catalog lists from
    // page 40 on lost.
    parts.push_back((parts.empty() ? "the tables" : "and the tables") +
                    std::string(" the catalog lists from page ") + unread + " on lost");
  }
  for (const std::string &p : parts) {
    losses.summary += (losses.summary.empty() ? "" : ", ") + p;
  }
  return losses;
}

}  // namespace mdbhost
