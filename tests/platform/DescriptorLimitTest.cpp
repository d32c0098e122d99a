/*
 * Checks the descriptor-limit helpers: raising the soft open-file limit to the hard one, and
 * fitting workers into a soft limit. SavedLimit puts the process's limits back after each test.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "platform/DescriptorLimit.h"

namespace {

// Puts the process's open-file limits back as they were.
struct SavedLimit {
    SavedLimit() { getrlimit(RLIMIT_NOFILE, &saved); }
    ~SavedLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    rlimit saved{};
};

}  // namespace

TEST(DescriptorLimit, RaisingTakesTheSoftLimitUpToTheHardOne) {
    SavedLimit restore;
    // The soft limit is lowered to 300, so the hard limit must lie well above it for the raise to
    // show.
    if (restore.saved.rlim_max < 512) GTEST_SKIP() << "hard limit too low to lower the soft one below it";
    rlimit lowered = restore.saved;
    lowered.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    ASSERT_EQ(DescriptorSoftLimit(), 300);

    const long raised = RaiseDescriptorLimit();

    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, now.rlim_max);
    EXPECT_EQ(raised, DescriptorSoftLimit());
    EXPECT_GT(raised, 300);
}

TEST(DescriptorLimit, WorkersFitWhatIsLeftAfterTheProgramsOwnShare) {
    struct Case {
        long soft;
        int maxThread;
        int workers;
        bool covers;
    };
    // Workers are the soft limit less 64, never fewer than one: 1024 gives 960 and 10 gives 1; the
    // limit covers maxThread when that many workers fit, so 1064 covers 1000.
    const Case cases[] = {
        {1024, 1000, 960, false},  // a desktop session's usual limit
        {1064, 1000, 1000, true},  // exactly enough
        {1048576, 1000, 1048512, true},
        {100, 20, 36, true},
        {80, 20, 16, false},
        {10, 20, 1, false},  // never below one worker
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkersWithinDescriptorLimit(c.soft), c.workers) << c.soft;
        EXPECT_EQ(DescriptorLimitCovers(c.soft, c.maxThread), c.covers) << c.soft << " " << c.maxThread;
    }
}
