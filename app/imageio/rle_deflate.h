#pragma once
// A raw deflate stream made as zlib makes it at level 1 with run-length matching
// (Z_RLE) and memory level 8: the same matches (a run of one repeated byte, up
// to 258 long, at distance 1), the same blocks (16383 symbols each), the same
// choice of stored, fixed or dynamic codes and the same Huffman trees, so the
// bytes are the library's. Without zlib's sliding hash tables, which this kind
// of matching never reads, a long run costs a few word compares.
//
// Fed in pieces of any size, then finished once. Pure; one object per thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pivotta::imageio {

class RleDeflate {
 public:
  explicit RleDeflate(std::string& out);

  // More input; the deflated bytes appear on `out` as blocks fill.
  void add(const std::uint8_t* data, std::size_t n);
  // The rest of the input and the last block.
  void finish();

 private:
  void symbolize(bool finishing);
  void flush_block(bool last);
  void compact();
  void send_bits(std::uint32_t value, int length);
  void windup();

  std::string& out_;
  std::uint64_t bits_ = 0;
  int bit_count_ = 0;
  // Input not yet turned into symbols, after the byte before it and (while it is
  // short enough to be stored) the current block's earlier bytes.
  std::vector<std::uint8_t> input_;
  std::size_t at_ = 0;            // next byte to symbolize, in input_
  std::size_t block_from_ = 0;    // the block's first byte, in input_, when kept
  bool block_kept_ = true;        // whether input_ still holds the whole block
  std::uint64_t block_bytes_ = 0; // input bytes the current block covers
  bool started_ = false;          // a byte has been symbolized
  // The block's symbols: a literal byte (< 256) or 256 + a match length - 3.
  std::vector<std::uint16_t> symbols_;
};

}  // namespace pivotta::imageio
