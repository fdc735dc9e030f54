// What the player asks llvmpipe for: two rasteriser threads where the
// machine has more CPUs and the user chose no count; otherwise nothing.
#include "app/rasteriser_threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct ThreadsCase {
  const char* name;
  const char* userValue;  // nullptr: not set
  unsigned cpus;
  const char* expected;   // nullptr: still not set
};

class RasteriserThreads : public testing::TestWithParam<ThreadsCase> {
 protected:
  void TearDown() override { unsetenv("LP_NUM_THREADS"); }
};

TEST_P(RasteriserThreads, AreAskedForOnlyWhereTheyPay) {
  const ThreadsCase& c = GetParam();
  if (c.userValue) {
    setenv("LP_NUM_THREADS", c.userValue, 1);
  } else {
    unsetenv("LP_NUM_THREADS");
  }
  askFewRasteriserThreads(c.cpus);
  const char* value = std::getenv("LP_NUM_THREADS");
  if (!c.expected) {
    EXPECT_EQ(value, nullptr) << value;
  } else {
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasteriserThreads,
    testing::Values(ThreadsCase{"many_cpus", nullptr, 15, "2"},
                    ThreadsCase{"three_cpus", nullptr, 3, "2"},
                    ThreadsCase{"two_cpus_keep_the_driver_count", nullptr, 2, nullptr},
                    ThreadsCase{"cpus_unknown", nullptr, 0, nullptr},
                    ThreadsCase{"the_user_count_stays", "7", 15, "7"},
                    ThreadsCase{"one_set_empty_stays", "", 15, ""}),
    [](const testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

}  // namespace
