// A scan row renders its ten fields in order, unknown values as null.

#include "app/core/scan_row.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

// Comparing the dumped text, not parsed JSON, is what pins the key order and the compact form
// without spaces. Group 1 and is_master false differ from the defaults, so a field that is not
// copied shows up.
TEST(ScanRow, RendersItsTenFieldsInOrder) {
  const ScanRow row{.name = "ZudaREZ V2",
                    .mac = "02:5A:11:00:0A:02",
                    .id = "0A:02",
                    .signal = -54,
                    .firmware = "sim",
                    .role = "tilt",
                    .group = 1,
                    .is_master = false,
                    .master_id = "0A:01",
                    .joined_with = {"ZudaREZ V2", "ZuvovaZUV V3"}};
  EXPECT_EQ(row.to_json().dump(),
            R"({"name":"ZudaREZ V2","mac":"02:5A:11:00:0A:02","id":"0A:02","signal":-54,"firmware":"sim",)"
            R"("role":"tilt","group":1,"is_master":false,"master_id":"0A:01",)"
            R"("joined_with":["ZudaREZ V2","ZuvovaZUV V3"]})");
}

// Only signal and firmware become null; unread texts are "?", group is 0, is_master is true and
// joined_with is an empty array, not null.
TEST(ScanRow, UnreadValuesAreNullOrTheirDefaults) {
  EXPECT_EQ(ScanRow{}.to_json().dump(),
            R"({"name":"?","mac":"?","id":"?","signal":null,"firmware":null,"role":"?","group":0,)"
            R"("is_master":true,"master_id":"?","joined_with":[]})");
}

}  // namespace
}  // namespace pivotta
