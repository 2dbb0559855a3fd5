/*
 * Starts several whole applications on one lock directory and checks that only one runs at a time,
 * and that the guard goes when its holder ends or is killed. A rig has a lock directory of its own
 * unless Start is given a path, so the instances must be passed the same one to meet.
 */
#include "app_rig.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

TEST(AppInstance, ASecondInstanceEndsAtOnceWhileTheFirstRunsAndStartsAfterIt)
{
    CTempDirectory lockDirectory;
    auto first = std::make_unique<CAppRig>();
    first->PlugModule();
    ASSERT_TRUE(first->Start(lockDirectory.Path()));

    CAppRig second;
    second.PlugModule();
    EXPECT_FALSE(second.Start(lockDirectory.Path()));
    EXPECT_FALSE(second.window.m_bShown);
    EXPECT_TRUE(second.form.changes.empty()) << "no window, no message";
    EXPECT_EQ(second.Port(CAppRig::kModulePort).OpenInputs(), 0) << "no port was opened";
    second.loop.RunFor(5s);
    EXPECT_TRUE(second.Port(CAppRig::kModulePort).Received().empty());

    // Destroying the rig stops its application, which frees the guard; the refused second rig is
    // still there and must not hold it.
    first.reset();
    CAppRig third;
    third.PlugModule();
    EXPECT_TRUE(third.Start(lockDirectory.Path()));
    EXPECT_TRUE(third.window.m_bShown);
}

// A process of its own, killed: POSIX's fork. On Windows the system closes a
// killed process's mutex handle alike.
#if !defined(_WIN32)
TEST(AppInstance, AKilledInstanceLeavesNoGuardBehind)
{
    CTempDirectory lockDirectory;
    int aPipe[2];
    ASSERT_EQ(::pipe(aPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CAppRig running;
        const char cStarted = running.Start(lockDirectory.Path()) ? '1' : '0';
        (void)!::write(aPipe[1], &cStarted, 1);
        // The child must never leave this branch, or it would run the rest of the test as well.
        for (;;)
            ::pause();
    }
    char cStarted = 0;
    // Waits for the child's report, so that the next start cannot come before the child holds the
    // guard.
    ASSERT_EQ(::read(aPipe[0], &cStarted, 1), 1);
    ASSERT_EQ(cStarted, '1');

    CAppRig blocked;
    EXPECT_FALSE(blocked.Start(lockDirectory.Path()));

    ::kill(child, SIGKILL);
    int nStatus = 0;
    ::waitpid(child, &nStatus, 0);
    ::close(aPipe[0]);
    ::close(aPipe[1]);

    CAppRig next;
    EXPECT_TRUE(next.Start(lockDirectory.Path()));
}
#endif

TEST(AppInstance, WithoutAUsableLockDirectoryTheProgramRunsUnguarded)
{
    CAppRig rig;
    EXPECT_TRUE(rig.Start("/nonexistent/zvk-updater"));
    EXPECT_TRUE(rig.window.m_bShown);
}
