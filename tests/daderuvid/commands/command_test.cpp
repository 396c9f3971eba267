// The command record's encoder and the received-frame record.

#include <gtest/gtest.h>

#include <unordered_set>

#include "daderuvid/session/command.h"
#include "daderuvid/session/errors.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::hex_bytes;
using testsupport::to_hex;

// A builder that writes exactly the given cells from cell 0.
PacketBuilder writes(std::vector<std::int64_t> cells) {
  return PacketBuilder([cells](Cells& ptr, Cells&) {
    for (std::size_t i = 0; i < cells.size(); ++i) ptr.at(i) = cells[i];
  });
}

DaderuvidCommand record(PacketBuilder build, std::int64_t buffer_size = 64) {
  return DaderuvidCommand{.name = "test.cmd", .channel = Channel::DATA, .build = std::move(build), .buffer_size = buffer_size};
}

TEST(CommandEncode, RejectsCountsThatDoNotFitTheBuffer) {
  struct Case {
    std::int64_t declared;
    std::int64_t buffer;
    const char* message;
  };
  const Case cases[] = {
      {0, 64, "the builder reported ptr[0]=0; that needs 2 bytes, the buffer is 64 bytes"},
      {-3, 64, "the builder reported ptr[0]=-3; that needs -1 bytes, the buffer is 64 bytes"},
      {63, 64, "the builder reported ptr[0]=63; that needs 65 bytes, the buffer is 64 bytes"},
      {31, 32, "the builder reported ptr[0]=31; that needs 33 bytes, the buffer is 32 bytes"},
      {INT64_MAX, 64,
       "the builder reported ptr[0]=9223372036854775807; that needs 9223372036854775809 bytes, the buffer is 64 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    try {
      record(writes({c.declared}), c.buffer).encode();
      FAIL() << "no error";
    } catch (const SessionError& e) {
      EXPECT_EQ(e.failure(), SessionFailure::MALFORMED_PACKET);
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.command(), "test.cmd");
    }
  }
}

TEST(CommandEncode, LargestCountFillsTheBuffer) {
  std::vector<std::int64_t> cells(64, 0);
  cells[0] = 62;
  EXPECT_EQ(record(writes(cells)).encode().size(), 64u);
  EXPECT_EQ(record(writes({30}), 32).encode().size(), 32u);
}

TEST(CommandEncode, CutsCellsToTheirLowByteAndSendsExactlyNPlusTwo) {
  // -1 -> FF, 300 -> 2C; the checksum of 03 FF 2C is 01 2E; cells after it and the
  // length cell are ignored.
  const auto build = PacketBuilder([](Cells& ptr, Cells& len) {
    ptr[0] = 3;
    ptr[1] = -1;
    ptr[2] = 300;
    ptr[3] = 1;
    ptr[4] = 0x2E;
    ptr[5] = 99;
    len[0] = 40;
  });
  daderuvid::testing::LogCapture log;
  EXPECT_EQ(to_hex(record(build).encode()), "03 FF 2C 01 2E");
  EXPECT_TRUE(log.entries().empty());
}

TEST(CommandEncode, WrongChecksumIsSentWithOneWarning) {
  const auto cmd = record(writes({2, 1, 0, 9}));
  {
    daderuvid::testing::LogCapture log;
    EXPECT_EQ(to_hex(cmd.encode()), "02 01 00 09");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].first, DaderuvidLogLevel::WARNING);
    EXPECT_EQ(log.texts()[0],
              "test.cmd builds a packet whose checksum does not verify; sending it anyway (a known pinned-library "
              "defect)");
  }
  DaderuvidLog::reset();  // no sink: nothing is made, the frame still comes back
  EXPECT_EQ(to_hex(cmd.encode()), "02 01 00 09");
}

TEST(CommandEncode, BuilderFailuresPropagateAndEachEncodeRunsTheBuilderAgain) {
  int runs = 0;
  const auto cmd = record(PacketBuilder([&runs](Cells& ptr, Cells&) {
    ++runs;
    ptr.at(0) = 2;
    ptr.at(1) = 1;
    ptr.at(2) = 0;
    ptr.at(3) = 3;
  }));
  EXPECT_EQ(cmd.encode(), cmd.encode());
  EXPECT_EQ(runs, 2);
  EXPECT_THROW(record(writes({2, 1, 0, 3}), 3).encode(), std::out_of_range);
}

TEST(CommandRecord, EqualityAndHashFollowTheBuilderIdentity) {
  const PacketBuilder build = writes({2, 1, 0, 3});
  const DaderuvidCommand a = record(build);
  const DaderuvidCommand b = record(build);
  const DaderuvidCommand c = record(writes({2, 1, 0, 3}));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::unordered_set<DaderuvidCommand> set{a, b, c};
  EXPECT_EQ(set.size(), 2u);
}

TEST(ResponseFrame, TypeChecksumAndText) {
  struct Case {
    Channel channel;
    const char* bytes;
    std::optional<std::int64_t> type;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {Channel::DATA, "", std::nullopt, false, "data type=- 0B BAD CHECKSUM"},
      {Channel::DATA, "02", 2, false, "data type=2 1B BAD CHECKSUM"},
      {Channel::IO_CTRL, "00 05 00 05", 0, true, "ioCtrl type=0 4B ok"},
      {Channel::DATA, "02 05 00 08", 2, false, "data type=2 4B BAD CHECKSUM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ResponseFrame frame{.channel = c.channel, .data = hex_bytes(c.bytes)};
    EXPECT_EQ(frame.type(), c.type);
    EXPECT_EQ(frame.checksum_ok(), c.ok);
    EXPECT_EQ(frame.to_string(), c.text);
  }
  EXPECT_EQ((ResponseFrame{.channel = Channel::IO_CTRL, .data = hex_bytes("01 02")}).debug_text(),
            "ResponseFrame(channel=IO_CTRL)");
}

}  // namespace
}  // namespace daderuvid
