/*
 * Translates an Access validation rule into a SQL condition and an Access default value into a SQL
 * literal, and answers nothing when a part has no translation. A rule is cut into tokens that end
 * in a kEnd token; RuleParser then descends from Or through And and Not to Primary, each level
 * building its SQL from the one below. A default on a text or memo column is read directly, on
 * other columns through the same tokens. Both paths share TruthOf and Truth for Yes/No values.
 */
#include "formats/access_rules.h"

#include <cctype>
#include <vector>

namespace mdbhost {

namespace {

constexpr uint8_t kAccessYesNo = 1;
constexpr uint8_t kAccessByte = 2;
constexpr uint8_t kAccessDouble = 7;
constexpr uint8_t kAccessText = 10;
constexpr uint8_t kAccessMemo = 12;

struct Token {
  enum Kind { kNumber, kWord, kText, kOperator, kOpen, kClose, kComma, kEnd } kind;
  std::string text;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number literal as SQL reads it: digits with at most one point, an
// optional exponent. Answers its length at s, 0 for none.
size_t NumberAt(std::string_view s) {
  size_t i = 0, digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // A lone point holds no digit and is no number, while "5." and ".5" both are.
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t k = j;
    while (k < s.size() && IsDigit(s[k])) ++k;
    // An exponent counts only when it has a digit: "1e5" has length 3, but "1e" and "1e+" have
    // length 1 and leave the rest to the next token.
    if (k > j) i = k;
  }
  return i;
}

// The rule's tokens; false for a character that no translated rule holds.
bool Tokens(std::string_view s, std::vector<Token> *out) {
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (size_t digits = NumberAt(s.substr(i))) {
      out->push_back({Token::kNumber, std::string(s.substr(i, digits))});
      i += digits;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      std::string word(s.substr(i, j - i));
      // Word() compares with lower-case words, so And and AND must come out alike.
      for (char &ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      out->push_back({Token::kWord, word});
      i = j;
    } else if (c == '<' || c == '>' || c == '=') {
      // "<>" must be taken whole: split into "<" and ">", it would leave the parser an operator
      // where it needs a literal.
      size_t n = (i + 1 < s.size() && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>'))) ? 2 : 1;
      out->push_back({Token::kOperator, std::string(s.substr(i, n))});
      i += n;
    } else if (c == '-' || c == '+') {
      // A sign is a token of its own, so 1+2 is not mistaken for one literal; Literal joins a sign
      // to the number after it.
      out->push_back({Token::kOperator, std::string(1, c)});
      ++i;
    } else if (c == '(' || c == ')' || c == ',') {
      out->push_back({c == '(' ? Token::kOpen : c == ')' ? Token::kClose : Token::kComma, ""});
      ++i;
    } else {
      return false;  // texts, dates, names, other operators
    }
  }
  // Peek has no bounds check. The parser steps over a token only after matching its kind, and
  // nothing matches and steps over this one, so p_ stays inside the vector.
  out->push_back({Token::kEnd, ""});
  return true;
}

// Recursive descent without a way back: p_ only moves forward. A false from Word means that
// nothing was taken; a false from the other parsing methods fails the whole rule, and the text
// built so far is dropped.
class RuleParser {
 public:
  RuleParser(std::vector<Token> tokens, std::string_view column, uint8_t type, Dialect dialect)
      : t_(std::move(tokens)), column_(column), type_(type), dialect_(dialect) {}

  // The whole rule, or nothing.
  std::optional<std::string> Run() {
    std::string s;
    // Or stops at the first token it cannot use: for "5 6" it succeeds with the 5, and the check
    // for the end refuses the leftover.
    if (!Or(&s) || Peek().kind != Token::kEnd) return std::nullopt;
    return s;
  }

 private:
  const Token &Peek() const { return t_[p_]; }
  bool Word(const char *w) {
    if (Peek().kind != Token::kWord || Peek().text != w) return false;
    ++p_;
    return true;
  }
  // Or binds loosest, then And, then Not, as in SQL, so no parentheses need adding: "1 Or >5 And
  // <9" on column n becomes n = 1 OR n > 5 AND n < 9.
  bool Or(std::string *out) {
    if (!And(out)) return false;
    while (Word("or")) {
      std::string right;
      if (!And(&right)) return false;
      *out += " OR " + right;
    }
    return true;
  }
  bool And(std::string *out) {
    if (!Not(out)) return false;
    while (Word("and")) {
      std::string right;
      if (!Not(&right)) return false;
      *out += " AND " + right;
    }
    return true;
  }
  bool Not(std::string *out) {
    if (Word("not")) {
      std::string inner;
      if (!Not(&inner)) return false;
      *out = "NOT " + inner;
      return true;
    }
    return Primary(out);
  }
  bool Primary(std::string *out) {
    if (Peek().kind == Token::kOpen) {
      ++p_;
      std::string inner;
      if (!Or(&inner) || Peek().kind != Token::kClose) return false;
      ++p_;
      *out = "(" + inner + ")";
      return true;
    }
    // The null tests hold no literal, so they translate for a column of whatever type; type_ is
    // looked at only in Literal.
    if (Word("is")) {
      const bool negated = Word("not");
      if (!Word("null")) return false;
      *out = std::string(column_) + (negated ? " IS NOT NULL" : " IS NULL");
      return true;
    }
    if (Word("between")) return Between(out);
    if (Word("in")) return In(out);
    std::string op = "=";
    // A sign here belongs to the literal: "-5" keeps the "=" and becomes n = -5.
    if (Peek().kind == Token::kOperator && Peek().text != "-" && Peek().text != "+") {
      op = Peek().text;
      ++p_;
    }
    std::string literal;
    if (!Literal(&literal)) return false;
    *out = std::string(column_) + " " + op + " " + literal;
    return true;
  }
  bool Between(std::string *out) {
    std::string low, high;
    // This And belongs to Between and is taken before the And method can see it: "Between 1 And 5
    // And <>3" becomes n BETWEEN 1 AND 5 AND n <> 3.
    if (!Literal(&low) || !Word("and") || !Literal(&high)) return false;
    *out = std::string(column_) + " BETWEEN " + low + " AND " + high;
    return true;
  }
  bool In(std::string *out) {
    if (Peek().kind != Token::kOpen) return false;
    ++p_;
    std::string list;
    // Each comma must be followed by a literal, so "In ()" and "In (1,)" are refused. The ++p_ in
    // the loop condition steps over the comma and is never 0 there.
    do {
      std::string literal;
      if (!Literal(&literal)) return false;
      list += (list.empty() ? "" : ", ") + literal;
    } while (Peek().kind == Token::kComma && ++p_);
    if (Peek().kind != Token::kClose) return false;
    ++p_;
    *out = std::string(column_) + " IN (" + list + ")";
    return true;
  }
  bool Literal(std::string *out);

  std::vector<Token> t_;
  size_t p_ = 0;
  // A view of the caller's text, which must outlive the parser.
  std::string_view column_;
  uint8_t type_;
  Dialect dialect_;
};

// PostgreSQL does not compare a BOOLEAN with an integer, so it needs the keywords; the other
// dialects get 1 and 0.
std::string Truth(bool on, Dialect dialect) {
  if (dialect == Dialect::kPostgres) return on ? "TRUE" : "FALSE";
  return on ? "1" : "0";
}

// A truth value of Access: -1 and the words for true, 0 and theirs for false.
std::optional<bool> TruthOf(const std::string &sign, const Token &t) {
  if (t.kind == Token::kNumber) {
    // The sign decides here: "-1" is true, while "1" and "+1" are refused. The digits are compared
    // as text, so "-1.0" is refused too.
    if (sign == "-" && t.text == "1") return true;
    if (t.text == "0") return false;
    return std::nullopt;
  }
  if (!sign.empty() || t.kind != Token::kWord) return std::nullopt;
  if (t.text == "true" || t.text == "yes" || t.text == "on") return true;
  if (t.text == "false" || t.text == "no" || t.text == "off") return false;
  return std::nullopt;
}

bool RuleParser::Literal(std::string *out) {
  std::string sign;
  if (Peek().kind == Token::kOperator && (Peek().text == "-" || Peek().text == "+")) {
    sign = Peek().text;
    ++p_;
  }
  // The reference stays valid after ++p_, because the token vector does not change during parsing.
  const Token &t = Peek();
  if (type_ == kAccessYesNo) {
    const std::optional<bool> truth = TruthOf(sign, t);
    if (!truth) return false;
    ++p_;
    *out = Truth(*truth, dialect_);
    return true;
  }
  // Outside Yes/No, only the types from kAccessByte to kAccessDouble take literals, and only
  // numbers. The digits are copied as written, without a conversion that could round them; a plus
  // sign is dropped.
  if (type_ < kAccessByte || type_ > kAccessDouble || t.kind != Token::kNumber) return false;
  ++p_;
  *out = (sign == "-" ? "-" : "") + t.text;
  return true;
}

bool IsControlText(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// An Access text literal ("..." or '...', the quote doubled inside).
std::optional<std::string> QuotedText(std::string_view s) {
  if (s.size() < 2 || (s[0] != '"' && s[0] != '\'') || s.back() != s[0]) return std::nullopt;
  const char q = s[0];
  std::string text;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == q) {
      // A quote inside must be followed by its double, and that double must not be the closing
      // quote. "a""b" in double quotes gives a"b, while three quotes alone are refused.
      if (i + 2 >= s.size() || s[i + 1] != q) return std::nullopt;
      ++i;
    }
    text += s[i];
  }
  return text;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> CheckCondition(std::string_view rule, std::string_view quotedColumn,
                                          uint8_t accessType, Dialect dialect) {
  std::vector<Token> tokens;
  // A size of 1 is the end token alone: an empty or blank rule gives no condition.
  if (!Tokens(rule, &tokens) || tokens.size() == 1) return std::nullopt;
  return RuleParser(std::move(tokens), quotedColumn, accessType, dialect).Run();
}

std::optional<std::string> DefaultLiteral(std::string_view value, uint8_t accessType, int size,
                                          Dialect dialect) {
  std::string_view v = Trimmed(value);
  // One leading "=" is dropped and the blanks after it too, so "= 5" reads as "5" and a lone "="
  // as no default.
  if (!v.empty() && v[0] == '=') v = Trimmed(v.substr(1));
  if (v.empty()) return std::nullopt;
  if (accessType == kAccessText || accessType == kAccessMemo) {
    // A memo's LONGTEXT takes no default in MySQL.
    if (accessType == kAccessMemo && dialect == Dialect::kMysql) return std::nullopt;
    std::optional<std::string> text = QuotedText(v);
    const size_t sign = v[0] == '-' ? 1 : 0;
    if (!text && NumberAt(v.substr(sign)) == v.size() - sign) text = std::string(v);
    // MySQL's literal of a backslash is no literal a DEFAULT takes.
    if (!text || IsControlText(*text) ||
        (dialect == Dialect::kMysql && text->find('\\') != std::string::npos)) {
      return std::nullopt;
    }
    // The size is compared with the text's bytes, not its characters. A memo has no such bound.
    if (accessType == kAccessText && static_cast<int>(text->size()) > size) return std::nullopt;
    std::string out;
    AppendStringLiteral(out, *text, dialect);
    return out;
  }
  std::vector<Token> tokens;
  if (!Tokens(v, &tokens)) return std::nullopt;
  // A literal alone: [sign] number, or a truth word.
  size_t i = 0;
  std::string sign;
  if (tokens[i].kind == Token::kOperator && (tokens[i].text == "-" || tokens[i].text == "+")) {
    sign = tokens[i++].text;
  }
  // Exactly one token may stand between the optional sign and kEnd: "-5" has 3 tokens with i at 1
  // and passes, "1+2" has 4 with i at 0 and does not. It also ensures that tokens[i] is not kEnd.
  if (tokens.size() != i + 2) return std::nullopt;
  if (accessType == kAccessYesNo) {
    const std::optional<bool> truth = TruthOf(sign, tokens[i]);
    if (!truth) return std::nullopt;
    return Truth(*truth, dialect);
  }
  if (accessType < kAccessByte || accessType > kAccessDouble || tokens[i].kind != Token::kNumber) {
    return std::nullopt;
  }
  return (sign == "-" ? "-" : "") + tokens[i].text;
}

}  // namespace mdbhost
