// Access expressions of a column (its validation rule and its default
// value) as SQL, where SQL says exactly the same.
//
// A validation rule is translated when it is built only of comparisons of
// the column with number literals (=, <>, <, <=, >, >=; a literal alone
// means =), Between ... And ..., In (...), Is [Not] Null, And, Or, Not and
// parentheses; on a Yes/No column True/False, Yes/No, On/Off and -1/0 are
// the literals. Texts, dates, Like, functions and other columns are not
// translated: Access compares text without regard to case, and its
// functions are its own.
//
// A default value is a literal when it is a number (on a number column), a
// quoted text or a number (on a text column, as the text), or a truth value
// (on a Yes/No column); a leading "=" is allowed.
#ifndef MDBFILTER_HOST_ACCESS_RULES_H
#define MDBFILTER_HOST_ACCESS_RULES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/sql_dialect.h"

namespace mdbhost {

// The CHECK condition (without CHECK and its parentheses) for the rule of
// the column whose quoted name is given, or nothing.
std::optional<std::string> CheckCondition(std::string_view rule, std::string_view quotedColumn,
                                          uint8_t accessType, Dialect dialect);

// The DEFAULT literal for the column, or nothing; `size` bounds a text.
std::optional<std::string> DefaultLiteral(std::string_view value, uint8_t accessType, int size,
                                          Dialect dialect);

}  // namespace mdbhost

#endif
