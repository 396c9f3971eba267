/*
 * Turns bytes into a raw deflate stream whose only matches are runs, that is, copies at distance
 * 1. add() appends to input_, symbolize() turns what can already be judged into literals and run
 * lengths in symbols_, and flush_block() prices each block as stored, fixed or dynamic and writes
 * the choice through send_bits(). A partly filled byte is carried from one block to the next.
 * finish() has to come last: it codes the bytes held back, writes the final block and pads the
 * last byte. The zlib header and checksum are left to the caller, as encode_png does.
 */
#include "app/imageio/rle_deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace pivotta::imageio {

namespace {

constexpr int LITERALS = 256;
constexpr int END_BLOCK = 256;
constexpr int LENGTH_CODES = 29;
constexpr int L_CODES = LITERALS + 1 + LENGTH_CODES;  // 286
constexpr int D_CODES = 30;
constexpr int BL_CODES = 19;
// A tree of 286 leaves has at most 571 nodes, and heap slot 0 is unused, so 573 entries hold them
// all.
constexpr int HEAP_SIZE = 2 * L_CODES + 1;
constexpr int MAX_BITS = 15;
constexpr int MAX_BL_BITS = 7;
// Codes in the list of code lengths: 16 repeats the previous length 3 to 6 times, 17 and 18 stand
// for 3 to 10 and 11 to 138 zeros. The count follows in 2, 3 or 7 extra bits.
constexpr int REP_3_6 = 16;
constexpr int REPZ_3_10 = 17;
constexpr int REPZ_11_138 = 18;
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 258;
// A block holds one symbol less than the 16384 that memory level 8 makes room for.
constexpr std::size_t BLOCK_SYMBOLS = (std::size_t{1} << (8 + 6)) - 1;
// Longer blocks can never be stored (a stored block's length is 16 bits), so
// their bytes need not be kept.
constexpr std::uint64_t STORABLE = 65535;
// Input kept before it is moved down.
constexpr std::size_t COMPACT_AT = std::size_t{1} << 20;

// Indexed by length code less 257. Entry 8 has one extra bit, so that code covers two lengths, 11
// and 12.
constexpr int EXTRA_LBITS[LENGTH_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int EXTRA_DBITS[D_CODES] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int EXTRA_BLBITS[BL_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which the bit-length tree's own lengths are sent. Lengths seldom used come last, so
// that build_bl() can drop trailing zeros.
constexpr int BL_ORDER[BL_CODES] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Deflate sends a Huffman code from its top bit, while send_bits() writes the lowest bit first, so
// codes are kept reversed: 110 becomes 011.
unsigned reversed(unsigned code, int length) {
  unsigned out = 0;
  for (int i = 0; i < length; ++i, code >>= 1) out = (out << 1) | (code & 1);
  return out;
}

// Codes from code lengths, the canonical way.
void make_codes(const int* len, int* code, int max_code, const int* bl_count) {
  int next[MAX_BITS + 1] = {};
  unsigned c = 0;
  // Each length's first code follows the last of the shorter ones, with a zero bit appended.
  // Lengths 2, 1, 3, 3 give first codes 0, 2 and 6, hence the codes 10, 0, 110, 111. bl_count[0]
  // must be 0.
  for (int bits = 1; bits <= MAX_BITS; ++bits) {
    c = (c + static_cast<unsigned>(bl_count[bits - 1])) << 1;
    next[bits] = static_cast<int>(c);
  }
  for (int n = 0; n <= max_code; ++n) {
    if (len[n] != 0) code[n] = static_cast<int>(reversed(static_cast<unsigned>(next[len[n]]++), len[n]));
  }
}

// Tables common to all blocks: length_code maps a run length less 3 to its length code,
// base_length gives the least such value of a code, and the static arrays hold the format's fixed
// codes.
struct Tables {
  int length_code[256] = {};
  int base_length[LENGTH_CODES] = {};
  int static_llen[L_CODES + 2] = {};
  int static_lcode[L_CODES + 2] = {};
  int static_dlen[D_CODES] = {};
  int static_dcode[D_CODES] = {};

  Tables() {
    int length = 0;
    int code = 0;
    // These 28 codes fill exactly the 256 entries, so `length` ends at 256 and the entry corrected
    // below is 255. base_length[28] stays 0 and is not needed, as that code has no extra bits.
    for (; code < LENGTH_CODES - 1; ++code) {
      base_length[code] = length;
      for (int n = 0; n < (1 << EXTRA_LBITS[code]); ++n) length_code[length++] = code;
    }
    // Length 258 has a code of its own.
    length_code[length - 1] = code;
    int bl_count[MAX_BITS + 1] = {};
    // Symbols 286 and 287 never occur in data but count here: without them the 9-bit codes would
    // start at 396 instead of 400.
    for (int n = 0; n <= L_CODES + 1; ++n) {
      static_llen[n] = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
      ++bl_count[static_llen[n]];
    }
    make_codes(static_llen, static_lcode, L_CODES + 1, bl_count);
    for (int n = 0; n < D_CODES; ++n) {
      static_dlen[n] = 5;
      static_dcode[n] = static_cast<int>(reversed(static_cast<unsigned>(n), 5));
    }
  }
};

const Tables& tables() {
  // Built at the first call; the language makes this initialisation happen once even when several
  // threads arrive together.
  static const Tables t;
  return t;
}

// One Huffman tree being built for a block, and what it knows of its kind.
struct Tree {
  // Indexed by node: symbols first, then from `elems` on the inner nodes that build() makes.
  int freq[HEAP_SIZE] = {};
  int len[HEAP_SIZE] = {};
  int dad[HEAP_SIZE] = {};
  int code[HEAP_SIZE] = {};
  // The highest symbol in use; bit_lengths() takes any node above it for an inner one.
  int max_code = 0;
  // Null for the bit-length tree, which has no fixed code to compare with.
  const int* static_len = nullptr;
  const int* extra = nullptr;
  int extra_base = 0;
  int elems = 0;
  int max_length = 0;
};

// The trees of one block, built as zlib's trees.c builds them (the heap's order,
// ties broken by depth, too-long codes shortened the same way), so that the
// lengths and the fixed-or-dynamic choice come out the same.
struct BlockTrees {
  Tree lit{};
  Tree dist{};
  Tree bl{};
  // Two lists share this array: the heap grows from slot 1, and the nodes already taken from it
  // pile up from the back, starting at heap_max.
  int heap[HEAP_SIZE] = {};
  int heap_len = 0;
  int heap_max = 0;
  int depth[HEAP_SIZE] = {};
  int bl_count[MAX_BITS + 1] = {};
  // Size in bits of the block with dynamic codes, and below it with fixed ones. All trees add to
  // the same sums, which may wrap below zero for a moment and come back.
  std::uint64_t opt_len = 0;
  std::uint64_t static_len = 0;

  BlockTrees() {
    const Tables& t = tables();
    lit.static_len = t.static_llen;
    lit.extra = EXTRA_LBITS;
    lit.extra_base = LITERALS + 1;
    lit.elems = L_CODES;
    lit.max_length = MAX_BITS;
    dist.static_len = t.static_dlen;
    dist.extra = EXTRA_DBITS;
    dist.elems = D_CODES;
    dist.max_length = MAX_BITS;
    bl.extra = EXTRA_BLBITS;
    bl.elems = BL_CODES;
    bl.max_length = MAX_BL_BITS;
  }

  bool smaller(const Tree& tree, int n, int m) const {
    return tree.freq[n] < tree.freq[m] || (tree.freq[n] == tree.freq[m] && depth[n] <= depth[m]);
  }

  void down_heap(const Tree& tree, int k) {
    const int v = heap[k];
    int j = k << 1;
    while (j <= heap_len) {
      if (j < heap_len && smaller(tree, heap[j + 1], heap[j])) ++j;
      // On a full tie `v` stays where it is; the order of equal nodes decides which symbol gets
      // the longer code.
      if (smaller(tree, v, heap[j])) break;
      heap[k] = heap[j];
      k = j;
      j <<= 1;
    }
    heap[k] = v;
  }

  void bit_lengths(Tree& tree) {
    int overflow = 0;
    std::fill(std::begin(bl_count), std::end(bl_count), 0);
    tree.len[heap[heap_max]] = 0;  // the root
    // Runs from the root towards the rarest nodes. A parent always lies before its children here,
    // so its length is known when theirs is computed.
    int h = heap_max + 1;
    for (; h < HEAP_SIZE; ++h) {
      const int n = heap[h];
      int bits = tree.len[tree.dad[n]] + 1;
      if (bits > tree.max_length) {
        bits = tree.max_length;
        ++overflow;
      }
      tree.len[n] = bits;
      if (n > tree.max_code) continue;  // not a leaf
      ++bl_count[bits];
      const int xbits = n >= tree.extra_base ? tree.extra[n - tree.extra_base] : 0;
      const auto f = static_cast<std::uint64_t>(tree.freq[n]);
      opt_len += f * static_cast<std::uint64_t>(bits + xbits);
      if (tree.static_len) static_len += f * static_cast<std::uint64_t>(tree.static_len[n] + xbits);
    }
    if (overflow == 0) return;
    // Each round moves one leaf from the deepest level that has room a step down and hangs a
    // too-deep leaf beside it: with a limit of 15 and a leaf at 14, the count at 14 falls by one
    // and that at 15 rises by one. The number of leaves stays the same.
    do {
      int bits = tree.max_length - 1;
      while (bl_count[bits] == 0) --bits;
      --bl_count[bits];
      bl_count[bits + 1] += 2;
      --bl_count[tree.max_length];
      overflow -= 2;
    } while (overflow > 0);
    // Hands the corrected counts out again from the back of the list, where the rarest symbols
    // are, so that these get the longest codes.
    for (int bits = tree.max_length; bits != 0; --bits) {
      int n = bl_count[bits];
      while (n != 0) {
        const int m = heap[--h];
        if (m > tree.max_code) continue;
        if (tree.len[m] != bits) {
          // The difference can be negative; cast to unsigned it wraps, and the addition then
          // subtracts.
          opt_len += static_cast<std::uint64_t>(static_cast<std::int64_t>(bits - tree.len[m]) * tree.freq[m]);
          tree.len[m] = bits;
        }
        --n;
      }
    }
  }

  void build(Tree& tree) {
    int max_code = -1;
    heap_len = 0;
    heap_max = HEAP_SIZE;
    for (int n = 0; n < tree.elems; ++n) {
      if (tree.freq[n] != 0) {
        heap[++heap_len] = max_code = n;
        depth[n] = 0;
      } else {
        tree.len[n] = 0;
      }
    }
    // At least two codes, so that every code has at least one bit.
    while (heap_len < 2) {
      // A block without runs has no distance symbol, so 0 and 1 are forced in; with runs only 0 is
      // used and 1 is added. The distance tree therefore always has two one-bit codes.
      const int node = heap[++heap_len] = max_code < 2 ? ++max_code : 0;
      tree.freq[node] = 1;
      depth[node] = 0;
      // Takes back in advance the bit that bit_lengths() will add for this symbol, which never
      // occurs in the data.
      --opt_len;
      if (tree.static_len) static_len -= static_cast<std::uint64_t>(tree.static_len[node]);
    }
    tree.max_code = max_code;
    // Slots past the middle have no children, so sifting starts at the last parent.
    for (int n = heap_len / 2; n >= 1; --n) down_heap(tree, n);
    int node = tree.elems;
    // Joins the two rarest nodes under a new one until a single node is left. Both go to the back
    // list, the rarer first, which leaves that list sorted by frequency.
    do {
      const int n = heap[1];
      heap[1] = heap[heap_len--];
      down_heap(tree, 1);
      const int m = heap[1];
      heap[--heap_max] = n;
      heap[--heap_max] = m;
      tree.freq[node] = tree.freq[n] + tree.freq[m];
      depth[node] = std::max(depth[n], depth[m]) + 1;
      tree.dad[n] = tree.dad[m] = node;
      heap[1] = node++;
      down_heap(tree, 1);
    } while (heap_len >= 2);
    heap[--heap_max] = heap[1];
    // Must come before make_codes(), which reads the lengths and the bl_count filled here for this
    // tree alone.
    bit_lengths(tree);
    make_codes(tree.len, tree.code, max_code, bl_count);
  }

  // Counts the code lengths' run-length codes into the bit-length tree.
  void scan(Tree& tree) {
    int prevlen = -1;
    int nextlen = tree.len[0];
    int count = 0;
    // A first run of a nonzero length may reach 7: the length itself and 6 repeats. Eight lengths
    // of 5 are counted as one 5, one repeat code and, the limit being reached, another single 5.
    int max_count = nextlen == 0 ? 138 : 7;
    int min_count = nextlen == 0 ? 3 : 4;
    // No real length equals this, so the last run ends at max_code. send_tree() reads the same
    // entry later.
    tree.len[tree.max_code + 1] = 0xffff;  // guard
    for (int n = 0; n <= tree.max_code; ++n) {
      const int curlen = nextlen;
      nextlen = tree.len[n + 1];
      if (++count < max_count && curlen == nextlen) continue;
      if (count < min_count) {
        bl.freq[curlen] += count;
      } else if (curlen != 0) {
        if (curlen != prevlen) ++bl.freq[curlen];
        ++bl.freq[REP_3_6];
      } else if (count <= 10) {
        ++bl.freq[REPZ_3_10];
      } else {
        ++bl.freq[REPZ_11_138];
      }
      count = 0;
      prevlen = curlen;
      if (nextlen == 0) {
        max_count = 138;
        min_count = 3;
      } else if (curlen == nextlen) {
        max_count = 6;
        min_count = 3;
      } else {
        max_count = 7;
        min_count = 4;
      }
    }
  }

  int build_bl() {
    scan(lit);
    scan(dist);
    build(bl);
    int max_blindex = BL_CODES - 1;
    // Stops at 3 because the format sends at least four of these lengths.
    for (; max_blindex >= 3; --max_blindex) {
      if (bl.len[BL_ORDER[max_blindex]] != 0) break;
    }
    // Adds the tree description's fixed part: 3 bits for each length sent and 14 for the three
    // counts. The coded lengths themselves were added by build(bl).
    opt_len += 3 * (static_cast<std::uint64_t>(max_blindex) + 1) + 5 + 5 + 4;
    return max_blindex;
  }
};

}  // namespace

RleDeflate::RleDeflate(std::string& out) : out_(out) { symbols_.reserve(BLOCK_SYMBOLS); }

void RleDeflate::add(const std::uint8_t* data, std::size_t n) {
  // Done before the new bytes arrive, so input_ can pass the threshold by what one call adds.
  if (input_.size() >= COMPACT_AT) compact();
  input_.insert(input_.end(), data, data + n);
  symbolize(false);
}

void RleDeflate::finish() {
  symbolize(true);
  // Runs even when no symbol is waiting, since the stream needs a block marked final; that block
  // then holds only its end code.
  flush_block(true);
}

void RleDeflate::compact() {
  std::size_t keep = at_ > 0 ? at_ - 1 : 0;  // the byte a run continues
  // The block's bytes stay as long as it might still be written stored. Once they are given up,
  // block_kept_ stays false until the next block starts.
  if (block_kept_ && block_bytes_ <= STORABLE) {
    keep = std::min(keep, block_from_);
  } else {
    block_kept_ = false;
  }
  if (keep == 0) return;
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(keep));
  // Both positions index input_ and must move with the bytes erased from its front.
  at_ -= keep;
  if (block_kept_) block_from_ -= keep;
}

void RleDeflate::symbolize(bool finishing) {
  for (;;) {
    const std::size_t avail = input_.size() - at_;
    // Runs are judged with their whole length in view, as zlib waits for more
    // input before it looks at the last 258 bytes.
    if (avail == 0 || (!finishing && avail <= static_cast<std::size_t>(MAX_MATCH))) return;
    const std::uint8_t* s = input_.data() + at_;
    std::size_t run = 0;
    // The very first byte has nothing before it to repeat, and reading s[-1] would leave the
    // buffer.
    if (started_ && avail >= static_cast<std::size_t>(MIN_MATCH)) {
      const std::uint8_t prev = s[-1];
      const std::size_t cap = std::min(avail, static_cast<std::size_t>(MAX_MATCH));
      // The previous byte in all eight places, so that eight bytes are compared at once.
      const std::uint64_t pattern = 0x0101010101010101ULL * prev;
      bool ended = false;
      while (run + 8 <= cap) {
        std::uint64_t word = 0;
        std::memcpy(&word, s + run, 8);
        if (const std::uint64_t diff = word ^ pattern; diff != 0) {
          // Counts the equal bytes before the first difference, with the first byte in memory as
          // the lowest of the word: a diff of 0x50000 has 16 zero bits below it, so 2 bytes match.
          run += static_cast<std::size_t>(std::countr_zero(diff)) / 8;
          ended = true;
          break;
        }
        run += 8;
      }
      // Finishes what whole words cannot cover: 258 is 32 words and 2 bytes.
      if (!ended) {
        while (run < cap && s[run] == prev) ++run;
      }
    }
    if (run >= static_cast<std::size_t>(MIN_MATCH)) {
      // Literals lie below 256 and runs from 256 up: a run of 3 is 256, one of 258 is 511.
      symbols_.push_back(static_cast<std::uint16_t>(256 + run - MIN_MATCH));
    } else {
      // One or two repeats are too short for a match, so a single byte is coded and the next one
      // judged afresh.
      run = 1;
      symbols_.push_back(s[0]);
    }
    at_ += run;
    block_bytes_ += run;
    started_ = true;
    if (symbols_.size() == BLOCK_SYMBOLS) flush_block(false);
  }
}

void RleDeflate::send_bits(std::uint32_t value, int length) {
  // Between calls fewer than 8 bits wait here. `value` must have no bits above `length`, or they
  // would mix with those that follow.
  bits_ |= static_cast<std::uint64_t>(value) << bit_count_;
  bit_count_ += length;
  while (bit_count_ >= 8) {
    out_.push_back(static_cast<char>(bits_ & 0xff));
    bits_ >>= 8;
    bit_count_ -= 8;
  }
}

void RleDeflate::windup() {
  if (bit_count_ > 0) out_.push_back(static_cast<char>(bits_ & 0xff));
  bits_ = 0;
  bit_count_ = 0;
}

void RleDeflate::flush_block(bool last) {
  const Tables& t = tables();
  // Zeroed anew for each block, so no frequency or size carries over from the last one.
  auto trees = std::make_unique<BlockTrees>();
  BlockTrees& b = *trees;
  b.lit.freq[END_BLOCK] = 1;
  for (const std::uint16_t sym : symbols_) {
    if (sym < 256) {
      ++b.lit.freq[sym];
    } else {
      ++b.lit.freq[t.length_code[sym - 256] + LITERALS + 1];
      ++b.dist.freq[0];  // distance 1
    }
  }
  // Both trees must be built before build_bl(), which codes their lengths.
  b.build(b.lit);
  b.build(b.dist);
  const int max_blindex = b.build_bl();
  // Adds the 3 header bits and rounds up to bytes: 20 bits become 23, hence 3 bytes.
  std::uint64_t opt_lenb = (b.opt_len + 3 + 7) >> 3;
  const std::uint64_t static_lenb = (b.static_len + 3 + 7) >> 3;
  // A tie goes to the fixed codes; the equality test further down relies on this assignment.
  if (static_lenb <= opt_lenb) opt_lenb = static_lenb;
  const unsigned final_bit = last ? 1 : 0;

  // The 4 bytes are the stored block's length and its complement. The bytes must also still be in
  // input_ and their number fit 16 bits.
  if (block_bytes_ + 4 <= opt_lenb && block_kept_ && block_bytes_ <= STORABLE) {
    send_bits(0 + final_bit, 3);
    // A stored block's length starts on a byte boundary.
    windup();
    const auto len = static_cast<std::uint16_t>(block_bytes_);
    // A length of 5 is written as 05 00 and its complement as FA FF.
    const auto nlen = static_cast<std::uint16_t>(~len);
    out_.push_back(static_cast<char>(len & 0xff));
    out_.push_back(static_cast<char>(len >> 8));
    out_.push_back(static_cast<char>(nlen & 0xff));
    out_.push_back(static_cast<char>(nlen >> 8));
    out_.append(reinterpret_cast<const char*>(input_.data() + block_from_), block_bytes_);
  } else {
    const int* lcode = t.static_lcode;
    const int* llen = t.static_llen;
    const int* dcode = t.static_dcode;
    const int* dlen = t.static_dlen;
    if (static_lenb == opt_lenb) {
      send_bits((1 << 1) + final_bit, 3);
    } else {
      send_bits((2 << 1) + final_bit, 3);
      const int lcodes = b.lit.max_code + 1;
      const int dcodes = b.dist.max_code + 1;
      const int blcodes = max_blindex + 1;
      // Cannot go below zero: the end code is counted in every block, so max_code is at least 256.
      send_bits(static_cast<std::uint32_t>(lcodes - 257), 5);
      send_bits(static_cast<std::uint32_t>(dcodes - 1), 5);
      send_bits(static_cast<std::uint32_t>(blcodes - 4), 4);
      for (int rank = 0; rank < blcodes; ++rank) send_bits(static_cast<std::uint32_t>(b.bl.len[BL_ORDER[rank]]), 3);
      // Has to split the runs exactly as scan() did, because only the codes counted there were
      // given a length.
      const auto send_tree = [&](const Tree& tree, int max_code) {
        const auto code = [&](int c) {
          send_bits(static_cast<std::uint32_t>(b.bl.code[c]), b.bl.len[c]);
        };
        int prevlen = -1;
        int nextlen = tree.len[0];
        int count = 0;
        int max_count = nextlen == 0 ? 138 : 7;
        int min_count = nextlen == 0 ? 3 : 4;
        for (int n = 0; n <= max_code; ++n) {
          const int curlen = nextlen;
          nextlen = tree.len[n + 1];
          if (++count < max_count && curlen == nextlen) continue;
          if (count < min_count) {
            do {
              code(curlen);
            } while (--count != 0);
          } else if (curlen != 0) {
            if (curlen != prevlen) {
              code(curlen);
              // The length just sent counts as the first of the run: of 7 equal ones 6 remain,
              // sent as 3 in two bits.
              --count;
            }
            code(REP_3_6);
            send_bits(static_cast<std::uint32_t>(count - 3), 2);
          } else if (count <= 10) {
            code(REPZ_3_10);
            send_bits(static_cast<std::uint32_t>(count - 3), 3);
          } else {
            code(REPZ_11_138);
            send_bits(static_cast<std::uint32_t>(count - 11), 7);
          }
          count = 0;
          prevlen = curlen;
          if (nextlen == 0) {
            max_count = 138;
            min_count = 3;
          } else if (curlen == nextlen) {
            max_count = 6;
            min_count = 3;
          } else {
            max_count = 7;
            min_count = 4;
          }
        }
      };
      send_tree(b.lit, lcodes - 1);
      send_tree(b.dist, dcodes - 1);
      lcode = b.lit.code;
      llen = b.lit.len;
      dcode = b.dist.code;
      dlen = b.dist.len;
    }
    for (const std::uint16_t sym : symbols_) {
      if (sym < 256) {
        send_bits(static_cast<std::uint32_t>(lcode[sym]), llen[sym]);
        continue;
      }
      // A run of 20 gives 17, which falls under code 12 (symbol 269) with base 16, so 1 follows in
      // two extra bits.
      const int lc = sym - 256;
      const int c = t.length_code[lc];
      send_bits(static_cast<std::uint32_t>(lcode[c + LITERALS + 1]), llen[c + LITERALS + 1]);
      if (EXTRA_LBITS[c] != 0) send_bits(static_cast<std::uint32_t>(lc - t.base_length[c]), EXTRA_LBITS[c]);
      send_bits(static_cast<std::uint32_t>(dcode[0]), dlen[0]);  // distance 1: code 0, no extra bits
    }
    send_bits(static_cast<std::uint32_t>(lcode[END_BLOCK]), llen[END_BLOCK]);
  }
  // Any other block leaves its last bits pending, and the next block's header continues in the
  // same byte.
  if (last) windup();
  symbols_.clear();
  // The next block begins with the first byte not yet coded, which is still in input_, so it can
  // be stored again.
  block_from_ = at_;
  block_kept_ = true;
  block_bytes_ = 0;
}

}  // namespace pivotta::imageio
