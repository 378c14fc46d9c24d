/*
 * Checks that registering a message name gives one number per name, from 0xC000 up, even when
 * threads race to register it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win/RegisteredMessages.h"

TEST(RegisteredMessages, SameNameSameNumber)
{
    const UINT a = RegisterWindowMessage(QStringLiteral("WM_JOINER_CMD"));
    const UINT b = RegisterWindowMessage(QStringLiteral("WM_TASKLIST_CMD"));
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    // Case does not matter in a lookup, and the spelling registered first stays the stored name.
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("wm_joiner_cmd")), a);
    EXPECT_EQ(GetRegisteredMessageName(a), QStringLiteral("WM_JOINER_CMD"));
    EXPECT_EQ(RegisterWindowMessage(QString()), 0u);
    EXPECT_TRUE(GetRegisteredMessageName(0x0400).isEmpty());
}

TEST(RegisteredMessages, ConcurrentRegistrationAgrees)
{
    // Sized before the threads start, so each writes its own element and none moves; the joins
    // come before the reads.
    std::vector<UINT> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = RegisterWindowMessage(QStringLiteral("WM_RACE_CMD")); });
    for (auto& t : threads)
        t.join();
    for (UINT v : seen)
        EXPECT_EQ(v, seen[0]);
}
