// Choice tables: the ordered (key, label) rows behind the window's drop-down
// lists. The settings keep a row's key and the code is handed the key; the combo
// box shows the labels in row order and selects the row whose key the settings
// hold, else the first row. Read-only constexpr values, safe on any thread;
// nothing here reads time.
//
//   inline constexpr ChoiceTable MODES({{"fast", "Fast"}, {"slow", "Slow -- careful"}});
//   MODES.size();                 // 2
//   MODES[1].label;               // "Slow -- careful"
//   MODES.index_of("slow");       // 1 (std::optional: none for an unknown key)
//   MODES.index_or_first("x");    // 0: what a combo box selects for a stale setting
//   MODES.label_of("fast");       // "Fast" (std::optional)
//   for (const Choice& c : MODES) ...
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pivotta {

struct Choice {
  std::string_view key;    // kept in the settings and passed to the code
  std::string_view label;  // what the combo box shows

  friend constexpr bool operator==(const Choice&, const Choice&) = default;
};

template <std::size_t N>
class ChoiceTable {
 public:
  static_assert(N > 0, "a choice table needs at least one row");

  // Keys must be distinct; a table that repeats one fails to compile where it
  // is declared constexpr.
  constexpr ChoiceTable(const Choice (&rows)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (rows[j].key == rows[i].key) throw "a choice table repeats a key";
      }
      rows_[i] = rows[i];
    }
  }

  constexpr std::size_t size() const noexcept { return N; }
  constexpr const Choice& operator[](std::size_t row) const { return rows_[row]; }
  constexpr auto begin() const noexcept { return rows_.begin(); }
  constexpr auto end() const noexcept { return rows_.end(); }

  // The row holding `key`; none when no row has it.
  constexpr std::optional<std::size_t> index_of(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < N; ++i) {
      if (rows_[i].key == key) return i;
    }
    return std::nullopt;
  }
  // The row a combo box selects for a stored key: its row, else the first.
  constexpr std::size_t index_or_first(std::string_view key) const noexcept {
    return index_of(key).value_or(0);
  }
  constexpr bool contains(std::string_view key) const noexcept { return index_of(key).has_value(); }
  constexpr std::optional<std::string_view> label_of(std::string_view key) const noexcept {
    if (auto i = index_of(key)) return rows_[*i].label;
    return std::nullopt;
  }

 private:
  std::array<Choice, N> rows_{};
};

template <std::size_t N>
ChoiceTable(const Choice (&)[N]) -> ChoiceTable<N>;

}  // namespace pivotta
