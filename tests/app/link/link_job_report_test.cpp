// A job the link takes off its queue is always answered: also when the unit
// cannot be read as the job begins, the failure that ends the link reaches the
// job's waiter and the hub.

#include "tests/app/link/thread_fixture.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"

namespace pivotta::testing {
namespace {

class LinkJobReport : public ThreadFixture {
 protected:
  void SetUp() override { connected({{"pan", "HEAD"}}); }
};

TEST_F(LinkJobReport, AJobWhoseFirstReportFailsIsAnsweredWithTheFailure) {
  bool ran = false;
  const JobFuture job = link->submit("where", [&](ILink&, UnitDevice&) {
    ran = true;
    return Json(1);
  });
  // The unit can no longer be read: the report the job begins with fails.
  dev->fail("status", std::make_exception_ptr(RuntimeError("radio gone")), -1);
  EXPECT_ANY_THROW(link->loop_pass(*dev));
  EXPECT_FALSE(ran);
  ASSERT_TRUE(job.done());
  try {
    (void)job.get();
    FAIL() << "the job was answered with a result";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "radio gone");
  }
  ASSERT_EQ(bridge.count("job_done"), 1U);
  EXPECT_EQ(bridge.calls("job_done")[0].args[1], "where");
  EXPECT_TRUE(bridge.calls("job_done")[0].args[2].contains("error"));
}

}  // namespace
}  // namespace pivotta::testing
