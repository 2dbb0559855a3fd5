/*
 * Reads faults written as colon-separated text into a plan, and checks that malformed text is
 * refused with a message. The parts are the fault's name, then mostly a request kind, its number
 * counted from 1, and any delay or text.
 */
#include "emulator/fault_plan_text.h"

#include <gtest/gtest.h>

TEST(FaultPlanText, EachKindOfFaultIsRead)
{
    // One plan takes all the faults in turn, so each call must add to it and keep what is already
    // there, as the two fail entries show.
    SFaultPlan plan;
    std::string strError;
    for (const char* szFault : {"no-reply:check-sum:2", "fail:write-block:1:Write Error", "fail:download:3",
                                "late:upload:3:6000", "unplug:download:40", "resend:5:4", "corrupt-upload:2",
                                "slow-write:60000"})
        EXPECT_TRUE(AddFault(plan, szFault, strError)) << szFault << ": " << strError;

    ASSERT_EQ(plan.aNoReply.size(), 1u);
    EXPECT_EQ(plan.aNoReply[0].eKind, ERequestKind::CheckSum);
    EXPECT_EQ(plan.aNoReply[0].nNth, 2u);
    ASSERT_EQ(plan.aFailReply.size(), 2u);
    EXPECT_EQ(plan.aFailReply[0].strText, "Write Error");
    // The text of a fail fault may be left out, which gives an empty string and no error.
    EXPECT_EQ(plan.aFailReply[1].strText, "");
    ASSERT_EQ(plan.aLateReply.size(), 1u);
    EXPECT_EQ(plan.aLateReply[0].nDelayMs, 6000u);
    ASSERT_TRUE(plan.unplugOn);
    EXPECT_EQ(plan.unplugOn->nNth, 40u);
    EXPECT_EQ(plan.nResendFrom, 5u);
    EXPECT_EQ(plan.nResendTimes, 4u);
    EXPECT_EQ(plan.nCorruptUpload, 2u);
    EXPECT_EQ(plan.nWriteBlockDelayMs, 60000u);
}

TEST(FaultPlanText, WhatIsNoFaultIsRefusedWithAReason)
{
    // Numbers must be whole and above zero, with nothing after the digits: 0, -1, x and 1x are all
    // refused. A missing number or delay is refused too, as is an unknown request kind.
    for (const char* szFault : {"", "explode", "no-reply:download", "no-reply:flux:1", "no-reply:download:0",
                                "no-reply:download:x", "late:upload:3", "resend:0:2", "corrupt-upload:-1",
                                "fail:download:1x"}) {
        SFaultPlan plan;
        std::string strError;
        EXPECT_FALSE(AddFault(plan, szFault, strError)) << szFault;
        EXPECT_NE(strError.find("bad fault"), std::string::npos) << szFault;
    }
}
