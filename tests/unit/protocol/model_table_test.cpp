/*
 * Checks the two ways to find a row of the model table, by four identity bytes and by code. Both
 * return a pointer to the row, or null when nothing matches exactly.
 */
#include <gtest/gtest.h>

#include "protocol/model_table.h"

namespace {

TEST(ModelTable, IdentityLookupFindsSupportedRowsOnly)
{
    const SModel* pModel = FindModelByIdentity({0x00, 0x41, 0x4B, 0x06});
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(pModel->strCode, kSupportedModel);
    EXPECT_EQ(pModel->strDisplay, "ZVK700");

    ASSERT_NE(FindModelByIdentity({0x00, 0x41, 0x48, 0x06}), nullptr);
    EXPECT_EQ(FindModelByIdentity({0x00, 0x41, 0x48, 0x06})->strDisplay, "ZVK300");

    // Differs from the first identity in its last byte only, so all four must be compared.
    EXPECT_EQ(FindModelByIdentity({0x00, 0x41, 0x4B, 0x07}), nullptr);
    // The end row is a stop mark, not a model.
    EXPECT_EQ(FindModelByIdentity({0xFF, 0xFF, 0xFF, 0xFF}), nullptr);
}

TEST(ModelTable, CodeLookupIsExactAndCaseSensitive)
{
    const SModel* pModel = FindModelByCode("ZVK-SA");
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(pModel->strDisplay, "ZVK300");
    EXPECT_EQ(FindModelByCode("ZVK-SB")->strDisplay, "ZVK700");

    // Covers wrong case, a trailing space, a prefix, empty text, and a display name used as a
    // code.
    for (std::string_view strCode : {"zvk-sb", "ZVK-SB ", "ZVK-S", "", "ZVK700"}) {
        SCOPED_TRACE(strCode);
        EXPECT_EQ(FindModelByCode(strCode), nullptr);
    }
}

}  // namespace
