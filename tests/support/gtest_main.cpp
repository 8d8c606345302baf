// The main of every GoogleTest program here.
//
// When a suite's SetUpTestSuite (or a global environment) fails, GoogleTest
// marks each of the suite's tests as skipped. ctest reads "[  SKIPPED ]" as a
// skip whatever the exit status says, so a test that never ran would pass
// unseen. Such a test fails here instead; a test that skips itself for a
// reason it states (GTEST_SKIP) still shows as skipped.

#include <gtest/gtest.h>

namespace {

class SetUpFailureFailsTheTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        const ::testing::TestSuite* suite = unit.current_test_suite();
        const bool setUpFailed =
            unit.ad_hoc_test_result().Failed() || (suite != nullptr && suite->ad_hoc_test_result().Failed());
        if (test.result()->Skipped() && setUpFailed)
            ADD_FAILURE_AT(test.file(), test.line()) << "the test could not be set up (the failure above), so it did not run";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Appended after the result printer, so it runs before it at a test's end
    // and the printer reports the failure.
    ::testing::UnitTest::GetInstance()->listeners().Append(new SetUpFailureFailsTheTest);
    return RUN_ALL_TESTS();
}
