// The main of every test program. Beside gtest's own verdict it tells ctest when a run
// checked nothing: every test it ran was skipped (no offscreen GL, no Xvfb). Such a run
// ends with kAllSkipped, which the CTest entries take as "skipped" (SKIP_RETURN_CODE in
// tests/support/DiscoverSuites.cmake), so a suite of skipped tests never shows as
// passed. A failure, or a sanitizer's report at exit (its own exit code), still fails
// the entry.
#include <gtest/gtest.h>

namespace {
constexpr int kAllSkipped = 77;
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0) {
        return kAllSkipped;
    }
    return result;
}
