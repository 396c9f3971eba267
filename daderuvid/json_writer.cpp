/*
 * Turns a JSON value into text with an explicit stack of open containers. A scalar or empty
 * container is written whole by open, while a non-empty one gets its opening bracket and a frame.
 * The loop in write then takes one item at a time from the top frame and closes the container when
 * its iterator runs out. Keys and string values both pass through write_string for escaping. All
 * text goes to one string local to dumps, so an exception discards the partial output.
 */
#include "daderuvid/json_writer.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid::json {

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

void append_u_escape(std::string& out, char32_t unit) {
  fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<std::uint32_t>(unit));
}

// Reached only for the replacement character, since valid sequences are copied as they stand:
// U+FFFD takes the three-byte branch and gives EF BF BD.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A string literal. Bytes that are not valid UTF-8 become U+FFFD, one per
// maximal ill-formed sequence, so that the output is always valid JSON text.
void write_string(std::string& out, std::string_view text, bool ensure_ascii) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const pyfmt::detail::Utf8Step step = pyfmt::detail::decode_utf8(text, pos);
    const char32_t c = step.valid ? step.code : REPLACEMENT_CHARACTER;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        // JSON requires escapes for the remaining control characters; DEL may stand raw, so it is
        // escaped only in ASCII mode.
        if (c < 0x20 || (ensure_ascii && c == 0x7F)) {
          append_u_escape(out, c);
        } else if (c < 0x80 || !ensure_ascii) {
          if (step.valid) {
            out.append(text, pos, step.length);
          } else {
            append_utf8(out, c);
          }
        } else if (c < 0x10000) {
          append_u_escape(out, c);
        } else {
          // Above U+FFFF a surrogate pair is needed: U+1F600 leaves v = 0xF600, whose upper bits
          // give d83d and whose low ten bits give de00.
          const char32_t v = c - 0x10000;
          append_u_escape(out, 0xD800 | (v >> 10));
          append_u_escape(out, 0xDC00 | (v & 0x3FF));
        }
    }
    // An ill-formed sequence is skipped by its own length too; the loop ends only if that length
    // is at least 1.
    pos += step.length;
  }
  out += '"';
}

class Writer {
 public:
  // An indent of zero or less still sets indented_, which gives line breaks without leading
  // spaces.
  Writer(std::string& out, const DumpOptions& options)
      : out_(out),
        ensure_ascii_(options.ensure_ascii),
        allow_nan_(options.allow_nan),
        indented_(options.indent.has_value()),
        indent_(options.indent && *options.indent > 0 ? static_cast<std::size_t>(*options.indent) : 0) {}

  // Iterative over an explicit stack, so that nesting depth is bounded by
  // memory rather than by the call stack.
  void write(const Value& root) {
    open(root);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.container->cend()) {
        const bool object = top.container->is_object();
        stack_.pop_back();
        // After the pop, the stack size is the level of the closed container itself. For [[1]] at
        // indent 2, the 1 gets 4 spaces and the inner closing bracket gets 2.
        if (indented_) {
          new_line(stack_.size());
        }
        out_ += object ? '}' : ']';
        continue;
      }
      if (top.first) {
        top.first = false;
      } else {
        out_ += indented_ ? "," : ", ";
      }
      if (indented_) {
        new_line(stack_.size());
      }
      // Advance before calling open, whose push_back may move the frames; item is a separate copy
      // of the iterator.
      const auto item = top.next++;
      if (top.container->is_object()) {
        write_string(out_, item.key(), ensure_ascii_);
        out_ += ": ";
      }
      open(*item);  // may push; `top` is not used after this
    }
  }

 private:
  // Both container and next refer into the caller's value, which must stay alive and unchanged
  // while write runs.
  struct Frame {
    const Value* container;
    Value::const_iterator next;
    bool first;
  };

  // Writes a scalar or an empty container whole; starts a non-empty container.
  void open(const Value& value) {
    switch (value.type()) {
      case Value::value_t::null:
        out_ += "null";
        return;
      case Value::value_t::boolean:
        out_ += value.get<bool>() ? "true" : "false";
        return;
      case Value::value_t::number_integer:
        fmt::format_to(std::back_inserter(out_), "{}", value.get<std::int64_t>());
        return;
      case Value::value_t::number_unsigned:
        fmt::format_to(std::back_inserter(out_), "{}", value.get<std::uint64_t>());
        return;
      case Value::value_t::number_float: {
        const double number = value.get<double>();
        if (std::isfinite(number)) {
          out_ += pyfmt::repr(number);
        } else if (!allow_nan_) {
          out_ += "null";
        } else if (std::isnan(number)) {
          out_ += "NaN";
        } else {
          out_ += number > 0 ? "Infinity" : "-Infinity";
        }
        return;
      }
      case Value::value_t::string:
        write_string(out_, value.get_ref<const std::string&>(), ensure_ascii_);
        return;
      case Value::value_t::array:
      case Value::value_t::object:
        // Without a frame, an empty container stays inline even in indented form.
        if (value.empty()) {
          out_ += value.is_object() ? "{}" : "[]";
          return;
        }
        out_ += value.is_object() ? '{' : '[';
        stack_.push_back(Frame{&value, value.cbegin(), true});
        return;
      case Value::value_t::binary:
        throw ArgumentError("binary values have no JSON text");
      case Value::value_t::discarded:
        break;
    }
    throw ArgumentError("a discarded value has no JSON text");
  }

  void new_line(std::size_t level) {
    out_ += '\n';
    out_.append(level * indent_, ' ');
  }

  std::string& out_;
  bool ensure_ascii_;
  bool allow_nan_;
  bool indented_;
  std::size_t indent_;
  std::vector<Frame> stack_;
};

}  // namespace

std::string dumps(const Value& value, const DumpOptions& options) {
  std::string out;
  Writer(out, options).write(value);
  return out;
}

}  // namespace daderuvid::json
