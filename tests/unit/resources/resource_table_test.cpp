/*
 * Checks the data built into the program through FindResource, which takes a type name and a
 * number and gives the bytes, or nothing if the two do not match an entry. The install script is
 * compared with its source file and its line ends are checked; the two update images are checked
 * for size, closing stamp and spread of byte values. The lookup tests cover near misses and
 * repeated calls.
 */
#include "resources/resource_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A view, not a copy: it lasts only as long as the bytes do, and its length comes from the span,
// not from a terminator.
std::string_view AsText(std::span<const std::uint8_t> data)
{
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::string ReadFile(const char* pszPath)
{
    // Binary mode keeps Windows from turning CR LF into LF, which would break the comparison. A
    // file that cannot be opened reads as empty and so fails it too.
    std::ifstream file(pszPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(InstallScriptResource, IsTheScriptFileByteForByte)
{
    const auto script = FindResource("INSTALL_SCRIPT", 139);
    ASSERT_TRUE(script.has_value());
    const std::string_view strScript = AsText(*script);

    EXPECT_EQ(strScript, ReadFile(ZVK_INSTALL_SCRIPT_FILE));
    EXPECT_EQ(strScript.size(), 641u);
    EXPECT_TRUE(strScript.starts_with(";;; This is Install Script"));
    // With the line ends in the pattern, only a whole line matches.
    EXPECT_NE(strScript.find("\r\nAREA_CHECK,5,000BFFE6,0245FFE6,12\r\n"), std::string_view::npos);
    EXPECT_NE(strScript.find("\r\nAREA_CHECK,2,0009FFE6,020BFFE6,12\r\n"), std::string_view::npos);
}

TEST(InstallScriptResource, EndsEveryLineWithCrLf)
{
    const std::string_view strScript = AsText(*FindResource("INSTALL_SCRIPT", 139));

    // Must hold before the loop: with an LF as the last byte, a CR found below has a byte after it
    // to look at.
    ASSERT_TRUE(strScript.ends_with("SET_UPDATE_MODE_OFF\r\n"));
    for (std::size_t i = 0; i < strScript.size(); ++i) {
        if (strScript[i] == '\r') {
            EXPECT_EQ(strScript[i + 1], '\n') << "CR without LF at " << i;
        }
        if (strScript[i] == '\n') {
            EXPECT_TRUE(i > 0 && strScript[i - 1] == '\r') << "LF without CR at " << i;
        }
    }
    EXPECT_EQ(std::count(strScript.begin(), strScript.end(), '\n'), 30);
}

struct SImageCase {
    int nId;
    std::size_t nSize;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// SImageCase.
void PrintTo(const SImageCase& c, std::ostream* pStream)
{
    *pStream << "image " << c.nId;
}

class UpdateFileResource : public testing::TestWithParam<SImageCase> {};

TEST_P(UpdateFileResource, HasItsSizeAndTheVersionStampAtTheEnd)
{
    const auto image = FindResource("UPDATE_FILE", GetParam().nId);
    ASSERT_TRUE(image.has_value());
    // Stops the test on a wrong size, so that the last 26 bytes are there to be taken.
    ASSERT_EQ(image->size(), GetParam().nSize);

    // 3 characters of "130", 15 that must be printable, and 8 more that are not checked here.
    const std::string_view strStamp = AsText(image->last(26));
    EXPECT_EQ(strStamp.substr(0, 3), "130");
    const std::string_view strBuilt = strStamp.substr(3, 15);
    EXPECT_TRUE(std::all_of(strBuilt.begin(), strBuilt.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        << strBuilt;
}

TEST_P(UpdateFileResource, PayloadUsesEveryByteValue)
{
    // Without the 26 bytes of the stamp, image 170 leaves 0xA0000 - 26 = 655334 bytes to count.
    const auto payload = FindResource("UPDATE_FILE", GetParam().nId)->first(GetParam().nSize - 26);

    std::array<std::size_t, 256> anCount{};
    for (std::uint8_t b : payload)
        ++anCount[b];
    EXPECT_EQ(std::count(anCount.begin(), anCount.end(), 0u), 0) << "some byte values never occur";

    // A packing or 7-bit fault would show as a lopsided high half.
    std::size_t nHigh = 0;
    for (std::size_t v = 0x80; v < 0x100; ++v)
        nHigh += anCount[v];
    // Even use would put half the bytes at 0x80 and above. For image 170 the count must lie
    // between 218444 and 436889.
    EXPECT_GT(nHigh, payload.size() / 3);
    EXPECT_LT(nHigh, payload.size() * 2 / 3);
}

// The number becomes part of the test's name, as in Id170, where GoogleTest takes only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Images, UpdateFileResource,
                         testing::Values(SImageCase{170, 0xA0000}, SImageCase{175, 0xC0000}),
                         [](const auto& info) { return "Id" + std::to_string(info.param.nId); });

TEST(UpdateFileResource, TheTwoImagesHaveDifferentPayloads)
{
    // The images differ in length, so equal heads of 4096 bytes are compared instead of the whole.
    const auto prg = FindResource("UPDATE_FILE", 170)->first(4096);
    const auto prm = FindResource("UPDATE_FILE", 175)->first(4096);
    EXPECT_FALSE(std::equal(prg.begin(), prg.end(), prm.begin()));
}

TEST(ResourceLookup, FindsNothingForUnknownTypeOrIdentifier)
{
    struct SCase {
        std::string_view strType;
        int nId;
    };
    // Identifiers are tried under the other type as well: 139 belongs to the script and 170 to an
    // image, so neither part may match alone. Letter case, a trailing space and a mere beginning
    // of the type name count as differences.
    const std::vector<SCase> aCases{
        {"UPDATE_FILE", 140}, {"UPDATE_FILE", 141}, {"UPDATE_FILE", 143},
        {"UPDATE_FILE", 144}, {"UPDATE_FILE", 145}, {"UPDATE_FILE", 139},
        {"INSTALL_SCRIPT", 170}, {"INSTALL_SCRIPT", 0}, {"update_file", 170},
        {"UPDATE_FILE ", 170}, {"UPDATE", 170}, {"", 139},
    };
    for (const SCase& c : aCases)
        EXPECT_FALSE(FindResource(c.strType, c.nId).has_value()) << '"' << c.strType << "\" " << c.nId;
}

TEST(ResourceLookup, ReturnsTheSameBytesInPlaceEveryTime)
{
    // The first element spells out the pair type, from which the list takes its own.
    for (const auto& [strType, nId] : {std::pair<std::string_view, int>{"INSTALL_SCRIPT", 139},
                                       {"UPDATE_FILE", 170},
                                       {"UPDATE_FILE", 175}}) {
        const auto first = FindResource(strType, nId);
        const auto second = FindResource(strType, nId);
        ASSERT_TRUE(first && second);
        // Equal addresses, not just equal contents, show that a lookup makes no new copy.
        EXPECT_EQ(first->data(), second->data()) << strType << ' ' << nId;
        EXPECT_EQ(first->size(), second->size());
    }
}
