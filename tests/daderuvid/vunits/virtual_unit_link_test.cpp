// The virtual units behind a real FakeDeviceLink: frames judged, the model kept,
// replies and their faults delivered on the pump thread.

#include "tests/support/virtual_unit.h"

#include <gtest/gtest.h>

#include <mutex>

#include "daderuvid/devices/models.h"
#include "daderuvid/protocol/generated/head_module.h"

namespace daderuvid::testing {
namespace {

// Exercises a virtual head unit over a fake device link, from the written frame to the unit's
// model and its reply. The fixture connects through a fake advertisement and records what arrives
// on each channel, together with the channel. A test attaches the unit, writes a frame and then
// compares the recorded replies or the model. Replies arrive on the pump thread, so the record is
// guarded by a mutex and each write is followed by a flush.
class VirtualHeadLink : public ::testing::Test {
 protected:
  // The order matters: the scan runs before the advertisement is pushed, and the flush lets the
  // pump thread enter it in the book before entry 0 is read. The taps are set before any test
  // attaches the unit, so no reply is missed.
  void SetUp() override {
    transport_->start_scan();
    transport_->push_advertisement(std::make_shared<FakeRadioHandle>("A", ""), RIRE_VEDO_V3().ble_adv_name(),
                                   FakeAdvertisement{}.service_data(RIRE_VEDO_V3()), -50);
    ASSERT_TRUE(transport_->flush());
    link_ = std::static_pointer_cast<FakeDeviceLink>(transport_->connect(transport_->book().entries().at(0)));
    for (const Channel ch : CHANNELS) {
      link_->notifications(ch)->tap([this, ch](const Bytes& b) {
        std::lock_guard lock(mutex_);
        seen_.push_back({ch, b});
      });
    }
  }
  // The unit is shut down first, while the transport it talks through still exists.
  void TearDown() override {
    unit_->shutdown();
    transport_->dispose();
  }

  // The builder writes one byte per cell into p and the frame's length into l[0]; only that many
  // of the 64 cells become the frame.
  Bytes command(std::int64_t (*build)(Cells&, Cells&)) {
    Cells p(64, 0), l(1, 0);
    build(p, l);
    return Bytes(p.begin(), p.begin() + l[0]);
  }
  // After the flush the unit has handled the frame and its replies are in the record, so callers
  // can check at once.
  void write(const Bytes& frame, Channel ch = Channel::DATA) {
    link_->write(ch, frame);
    ASSERT_TRUE(transport_->flush());
  }
  Bytes store(std::int64_t i) {
    Cells p(64, 0), l(1, 0);
    LibHeadModule::keypose_store(p, l, i, 12345);
    return Bytes(p.begin(), p.begin() + l[0]);
  }
  Bytes remove(std::int64_t i) {
    Cells p(64, 0), l(1, 0);
    LibHeadModule::keypose_delete(p, l, i);
    return Bytes(p.begin(), p.begin() + l[0]);
  }
  // Returns a copy under the lock, because the pump thread may still append.
  std::vector<std::pair<Channel, Bytes>> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  std::shared_ptr<FakeTransport> transport_ = FakeTransport::create();
  std::shared_ptr<FakeDeviceLink> link_;
  std::shared_ptr<VirtualUnit> unit_ = VirtualUnit::create(VirtualFamily::HEAD);
  std::mutex mutex_;
  std::vector<std::pair<Channel, Bytes>> seen_;
};

TEST_F(VirtualHeadLink, AnswersAStatusRequestWithItsModel) {
  unit_->attach(link_);
  write(command(&LibHeadModule::status_get));
  ASSERT_EQ(seen().size(), 1U);
  EXPECT_EQ(seen()[0].first, Channel::DATA);
  EXPECT_EQ(seen()[0].second, unit_->status_reply(unit_->model()));
  EXPECT_EQ(unit_->status_polls(), 1U);
}

TEST_F(VirtualHeadLink, RejectsMalformedFramesWithoutAnswering) {
  unit_->attach(link_);
  const Bytes good = command(&LibHeadModule::status_get);
  Bytes bad_sum = good;
  bad_sum.at(bad_sum.size() - 1) ^= 1;
  Bytes bad_length = good;
  bad_length[0] = 5;
  // The last byte equals the sum of the others, 0x02 + 0xEE + 0x00 = 0xF0, so this frame differs
  // from the damaged ones in its code.
  Bytes unknown = {0x02, 0xEE, 0x00, 0xF0};
  for (const Bytes& frame : {bad_sum, bad_length, unknown, Bytes{0x01}}) write(frame);
  // The version request's code means nothing on the I/O-control channel.
  write(command(&LibHeadModule::head_version_get), Channel::IO_CTRL);
  // Four frames on the data channel and one on the wrong channel.
  EXPECT_EQ(unit_->rejected().size(), 5U);
  EXPECT_TRUE(seen().empty());
}

TEST_F(VirtualHeadLink, DeletingAStoredPoseForgetsEveryLaterSlot) {
  unit_->attach(link_);
  for (std::int64_t i : {1, 3, 4, 9}) write(store(i));
  // Slot i is bit i of the mask, so these four give 2 + 8 + 16 + 512 = 538. Deleting slot 3 also
  // clears 4 and 9 and leaves 2.
  EXPECT_EQ(unit_->model().keypose_slots, (1U << 1) | (1U << 3) | (1U << 4) | (1U << 9));
  write(remove(3));
  EXPECT_EQ(unit_->model().keypose_slots, 1U << 1);
}

TEST_F(VirtualHeadLink, SlotsAndMovesChangeAfterTheScriptedPolls) {
  VirtualUnit::Options options;
  // The stored slot stays out of the model for two polls and shows at the third, while the move
  // set to 1 poll is still running after the first and has reached its pose after the second.
  options.slot_polls = 2;
  unit_->set_options(options);
  unit_->attach(link_);
  write(store(2));
  unit_->start_move(1, VirtualPose{.pan_deg = 45.0});
  const Bytes poll = command(&LibHeadModule::status_get);
  write(poll);
  EXPECT_EQ(unit_->model().keypose_slots, 0U);
  EXPECT_TRUE(unit_->model().moving);
  write(poll);
  EXPECT_EQ(unit_->model().keypose_slots, 0U);
  EXPECT_FALSE(unit_->model().moving);
  EXPECT_DOUBLE_EQ(unit_->model().pose.pan_deg, 45.0);
  write(poll);
  EXPECT_EQ(unit_->model().keypose_slots, 1U << 2);
}

TEST_F(VirtualHeadLink, ReplyFaults) {
  unit_->attach(link_);
  const Bytes poll = command(&LibHeadModule::status_get);
  // Taken once as the yardstick, since status polls alone do not change this model.
  const Bytes reply = unit_->status_reply(unit_->model());
  unit_->fault_next(ReplyFault::DUPLICATE);
  write(poll);
  unit_->fault_next(ReplyFault::CORRUPT_CHECKSUM);
  write(poll);
  unit_->fault_next(ReplyFault::TRUNCATE);
  write(poll);
  unit_->fault_next(ReplyFault::WRONG_CHANNEL);
  write(poll);
  const auto got = seen();
  // The duplicate gives two replies and the other three faults one each. Each fault applies to a
  // single reply.
  ASSERT_EQ(got.size(), 5U);
  EXPECT_EQ(got[0].second, reply);
  EXPECT_EQ(got[1].second, reply);
  EXPECT_NE(got[2].second, reply);
  EXPECT_EQ(got[2].second.size(), reply.size());
  EXPECT_EQ(got[3].second.size(), reply.size() - 3);
  EXPECT_EQ(got[4].first, Channel::IO_CTRL);

  // A held reply is counted but not delivered. After the release a flush is needed, because
  // delivery happens on the pump thread.
  unit_->fault_next(ReplyFault::HOLD);
  write(poll);
  EXPECT_EQ(seen().size(), 5U);
  EXPECT_EQ(unit_->held_replies(), 1U);
  unit_->release_held();
  ASSERT_TRUE(transport_->flush());
  EXPECT_EQ(seen().size(), 6U);

  // Silence is set for one channel and one command code, the frame's second byte. It is lifted
  // again so that it cannot hide the next fault.
  unit_->silence(Channel::DATA, poll[1]);
  write(poll);
  EXPECT_EQ(seen().size(), 6U);
  unit_->unsilence(Channel::DATA, poll[1]);

  // Comes last because the link is no longer connected afterwards.
  unit_->fault_next(ReplyFault::DROP_CONNECTION);
  write(poll);
  EXPECT_FALSE(link_->is_connected());
  EXPECT_EQ(seen().size(), 6U);
}

TEST_F(VirtualHeadLink, SettingsWritesChangeTheModelAndAreAnswered) {
  unit_->attach(link_);
  Cells p(64, 0), l(1, 0);
  LibHeadModule::settings_trigger_duration_set(p, l, 320);
  write(Bytes(p.begin(), p.begin() + l[0]));
  EXPECT_EQ(unit_->model().trigger_duration_ms, 320);
  ASSERT_EQ(seen().size(), 1U);
  LibHeadModuleMk2Settings st;
  const Bytes reply = seen()[0].second;
  // The parser takes 64-bit cells, so the reply's bytes are widened first. Reading 320 back shows
  // that the answer carries the new value.
  LibHeadModule::settings_parse(std::vector<std::int64_t>(reply.begin(), reply.end()), st, false, false);
  EXPECT_EQ(st.trigger_duration_ms, 320);
}

TEST_F(VirtualHeadLink, AnAbortStopsTheMoveAndIsAnsweredOnlyWhenTheUnitIsToldTo) {
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "answering" : "silent");
    VirtualUnit::Options options;
    options.answer_aborts = answers;
    unit_->set_options(options);
    unit_->attach(link_);
    // A move of 5 polls cannot end by itself here, as no poll is sent, so only the abort can stop
    // it.
    unit_->start_move(5);
    // The record grows over both rounds, so replies are counted from here.
    const std::size_t before = seen().size();
    write(command(&LibHeadModule::keypose_abort));
    EXPECT_FALSE(unit_->model().moving);
    ASSERT_EQ(seen().size(), before + (answers ? 1U : 0U));
    if (answers) {
      EXPECT_EQ(seen().back().second, unit_->status_reply(unit_->model()));
    }
  }
}

}  // namespace
}  // namespace daderuvid::testing
