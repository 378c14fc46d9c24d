#pragma once
#include <gtest/gtest.h>

// CTest runs several cases in one program run and reads 77 as skipped: only a run whose every
// case skipped, and none failed, says so (a failure beside the skips must not pass for one).
inline int RunTestsForCTest()
{
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    const bool allSkipped = run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count();
    return status == 0 && allSkipped ? 77 : status;
}
