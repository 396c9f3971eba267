#include "capture/text_rules.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "daderuvid/pyfmt.h"

namespace capture::text {

namespace {

using daderuvid::pyfmt::detail::decode_utf8;

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_line_break(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || (c >= 0x1C && c <= 0x1E) || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

// One character of `text` at `pos`: its code point (an invalid byte stands for
// itself, above every Unicode character) and its length in bytes.
struct Char {
  char32_t code;
  std::size_t length;
};

Char char_at(std::string_view text, std::size_t pos) {
  const auto step = decode_utf8(text, pos);
  if (step.valid) return {step.code, step.length};
  return {static_cast<char32_t>(0x110000 + static_cast<unsigned char>(text[pos])), 1};
}

std::u32string characters(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const Char c = char_at(text, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

template <class IsBreak>
std::vector<std::string> split_at(std::string_view text, IsBreak is_break) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const Char c = char_at(text, i);
    if (!is_break(c.code)) {
      i += c.length;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    i += c.length;
    if (c.code == 0x0D && i < text.size() && text[i] == '\n') ++i;  // CR LF is one break
    start = i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '~';
}

std::string percent_encode(std::string_view text, bool path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c) || (path && c == '/')) {
      out.push_back(ch);
    } else if (!path && c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    }
  }
  return out;
}

// ---------------------------------------------------------------- patterns

// One element of a compiled pattern.
struct Token {
  enum Kind { LITERAL, ANY, STAR, SET, NEVER } kind = LITERAL;
  char32_t code = 0;                                  // LITERAL
  std::vector<std::pair<char32_t, char32_t>> ranges;  // SET: members as ranges
  bool negated = false;                               // SET
};

Token token(Token::Kind kind, char32_t code = 0) {
  Token t;
  t.kind = kind;
  t.code = code;
  return t;
}

bool in_set(const Token& set, char32_t c) {
  bool member = false;
  for (const auto& [lo, hi] : set.ranges) member = member || (c >= lo && c <= hi);
  return member != set.negated;
}

// The members of a bracket's inside [i, j) of `pat`. A "-" between two
// characters makes a range; a range whose ends are reversed is dropped with
// both its ends; a "-" first (after "!"), last or right after a range stands
// for itself.
Token bracket(const std::u32string& pat, std::size_t i, std::size_t j) {
  Token set;
  set.kind = Token::SET;
  std::size_t first = i;
  if (first < j && pat[first] == U'!') {
    set.negated = true;
    ++first;
  }
  // The inside cut at its range hyphens: each cut joins the last character of
  // one chunk to the first of the next. The search for the next hyphen starts
  // two characters past the last one, so "a-b-c" is a-b then "-" and "c".
  std::vector<std::u32string> chunks;
  std::size_t start = first;
  std::size_t k = first + 1;
  while (true) {
    std::size_t hyphen = std::u32string::npos;
    for (std::size_t m = k; m < j; ++m) {
      if (pat[m] == U'-') {
        hyphen = m;
        break;
      }
    }
    if (hyphen == std::u32string::npos) break;
    chunks.push_back(pat.substr(start, hyphen - start));
    start = hyphen + 1;
    k = hyphen + 3;
  }
  std::u32string last = pat.substr(start, j - start);
  if (!last.empty() || chunks.empty()) {
    chunks.push_back(last);
  } else {
    chunks.back().push_back(U'-');  // a trailing hyphen stands for itself
  }
  for (std::size_t c = chunks.size() - 1; c > 0; --c) {
    if (!chunks[c - 1].empty() && !chunks[c].empty() && chunks[c - 1].back() > chunks[c].front()) {
      chunks[c - 1] = chunks[c - 1].substr(0, chunks[c - 1].size() - 1) + chunks[c].substr(1);
      chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(c));
    }
  }
  // Lay the chunks out as one class: chunk ends joined by ranges.
  std::vector<std::pair<char32_t, bool>> items;  // character, whether a range hyphen follows
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    for (std::size_t p = 0; p < chunks[c].size(); ++p) {
      items.push_back({chunks[c][p], c + 1 < chunks.size() && p + 1 == chunks[c].size()});
    }
  }
  for (std::size_t t = 0; t < items.size(); ++t) {
    if (items[t].second && t + 1 < items.size()) {
      set.ranges.push_back({items[t].first, items[t + 1].first});
      ++t;  // the range's end is used up; a hyphen after it stands for itself
      if (items[t].second) set.ranges.push_back({U'-', U'-'});
    } else {
      set.ranges.push_back({items[t].first, items[t].first});
      if (items[t].second) set.ranges.push_back({U'-', U'-'});
    }
  }
  if (set.ranges.empty()) {
    // "[!]" matches any one character; an inside that lost every member, none.
    if (set.negated) return token(Token::ANY);
    return token(Token::NEVER);
  }
  return set;
}

std::vector<Token> compile(const std::u32string& pat) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::size_t n = pat.size();
  while (i < n) {
    const char32_t c = pat[i++];
    if (c == U'*') {
      if (tokens.empty() || tokens.back().kind != Token::STAR) tokens.push_back(token(Token::STAR));
    } else if (c == U'?') {
      tokens.push_back(token(Token::ANY));
    } else if (c == U'[') {
      std::size_t j = i;
      if (j < n && pat[j] == U'!') ++j;
      if (j < n && pat[j] == U']') ++j;
      while (j < n && pat[j] != U']') ++j;
      if (j >= n) {
        tokens.push_back(token(Token::LITERAL, U'['));
      } else {
        tokens.push_back(bracket(pat, i, j));
        i = j + 1;
      }
    } else {
      tokens.push_back(token(Token::LITERAL, c));
    }
  }
  return tokens;
}

bool matches_one(const Token& t, char32_t c) {
  switch (t.kind) {
    case Token::LITERAL:
      return t.code == c;
    case Token::ANY:
      return true;
    case Token::SET:
      return in_set(t, c);
    default:
      return false;
  }
}

std::string case_folded(std::string_view text) {
#if defined(_WIN32)
  return ascii_lower(text);
#else
  return std::string(text);
#endif
}

}  // namespace

std::string decode_replacing(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto step = decode_utf8(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      out.append(REPLACEMENT);
    }
    i += step.length;
  }
  return out;
}

std::string strip(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Char c = char_at(text, i);
    if (!is_space(c.code)) {
      if (begin == text.size()) begin = i;
      end = i + c.length;
    }
    i += c.length;
  }
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> split_lines(std::string_view text) {
  return split_at(text, is_line_break);
}

std::vector<std::string> split_crlf_lines(std::string_view text) {
  return split_at(text, [](char32_t c) { return c == 0x0A || c == 0x0D; });
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string encode_query_part(std::string_view text) {
  return percent_encode(text, false);
}

std::string encode_path(std::string_view text) {
  return percent_encode(text, true);
}

bool fnmatch(std::string_view name, std::string_view pattern) {
  const std::u32string s = characters(case_folded(name));
  const std::vector<Token> tokens = compile(characters(case_folded(pattern)));
  // Greedy match with one backtrack point: the last star seen takes one more
  // character whenever what follows it fails.
  std::size_t si = 0, ti = 0;
  std::optional<std::size_t> star_t, star_s;
  while (si < s.size()) {
    if (ti < tokens.size() && tokens[ti].kind == Token::STAR) {
      star_t = ti++;
      star_s = si;
    } else if (ti < tokens.size() && matches_one(tokens[ti], s[si])) {
      ++ti;
      ++si;
    } else if (star_t) {
      ti = *star_t + 1;
      si = ++*star_s;
    } else {
      return false;
    }
  }
  while (ti < tokens.size() && tokens[ti].kind == Token::STAR) ++ti;
  return ti == tokens.size();
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace capture::text
