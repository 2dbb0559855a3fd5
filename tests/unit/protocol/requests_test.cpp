/*
 * Compares what the message builders return with bytes written out by hand, so that a change of
 * header, field order or field width fails a test. Request supplies the opening that the keyword
 * and address messages share; the tests join the fields to it as text and close with F7. The sizes
 * are literal numbers, checked apart from the contents.
 */
#include <gtest/gtest.h>

#include "message_bytes.h"
#include "protocol/sysex_codec.h"

namespace {

// Stops short of the fields: these seven bytes hold no F7, so the caller adds it after the last
// field.
CBytes Request(std::uint8_t nGroup, std::uint8_t nOperation)
{
    return {0xF0, 0x43, 0x50, 0x03, 0x00, nGroup, nOperation};
}

TEST(Requests, FixedMessagesByteForByte)
{
    struct SCase {
        const char* szName;
        CBytes actual;
        CBytes expected;
    };
    // Device numbers are tried at both ends of what a 7-bit data byte can hold, 0 and 127 (7F).
    const SCase cases[] = {
        {"Update Mode Off", BuildUpdateModeOff(), {0xF0, 0x43, 0x50, 0x03, 0x00, 0x00, 0x01, 0xF7}},
        {"Model Name Request", BuildModelNameRequest(), {0xF0, 0x43, 0x50, 0x03, 0x00, 0x00, 0x02, 0xF7}},
        {"Write Block", BuildWriteBlock(), {0xF0, 0x43, 0x50, 0x03, 0x00, 0x04, 0x01, 0xF7}},
        {"Up Baudrate", BuildUpBaudrate(), {0xF0, 0x43, 0x50, 0x03, 0x00, 0x05, 0x00, 0xF7}},
        {"Baudrate Reset", BuildBaudrateReset(), {0xF0, 0x43, 0x50, 0x03, 0x00, 0x05, 0x01, 0xF7}},
        {"Select Device 0", BuildSelectDevice(0), {0xF0, 0x43, 0x50, 0x03, 0x00, 0x01, 0x01, 0x00, 0xF7}},
        {"Select Device 127", BuildSelectDevice(127), {0xF0, 0x43, 0x50, 0x03, 0x00, 0x01, 0x01, 0x7F, 0xF7}},
        {"Identity Request", BuildIdentityRequest(), {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(Requests, UpdateModeOnCarriesTheKeywordAsIs)
{
    const CBytes message = BuildUpdateModeOn("#3562 QED-BP");
    EXPECT_EQ(message, Cat({Request(0x00, 0x00), Text("#3562 QED-BP"), {0xF7}}));
    // 7 opening bytes, 12 of keyword and the F7.
    EXPECT_EQ(message.size(), 20u);

    // A size of 52 less the 7 opening bytes and the F7 pins the limit at 44 characters.
    const std::string strLongest(kMaxKeywordLength, 'k');
    EXPECT_EQ(BuildUpdateModeOn(strLongest).size(), 52u);
    EXPECT_EQ(BuildUpdateModeOn(""), Cat({Request(0x00, 0x00), {0xF7}}));
}

TEST(Requests, AddressedMessagesPutTheirFieldsInOrder)
{
    EXPECT_EQ(BuildSelectBlock(0x00020000, 0x00004000),
              Cat({Request(0x01, 0x02), Text("00020000"), Text("00004000"), {0xF7}}));
    EXPECT_EQ(BuildSelectBlock(0x00020000, 0x00004000).size(), 24u);

    // Length first here, and only its low 16 bits.
    EXPECT_EQ(BuildUploadRequest(0x12, 0x020BFFE6), Cat({Request(0x03, 0x01), Text("0012"), Text("020BFFE6"), {0xF7}}));
    EXPECT_EQ(BuildUploadRequest(0x12, 0x020BFFE6).size(), 20u);
    EXPECT_EQ(BuildUploadRequest(0x10800, 0x02020000),
              Cat({Request(0x03, 0x01), Text("0800"), Text("02020000"), {0xF7}}));

    // The sum comes last and is cut to its low 16 bits: 0x0003FA1C goes out as FA1C, which makes 7
    // + 8 + 8 + 4 + 1 = 28 bytes.
    EXPECT_EQ(BuildCheckSum(0x00020800, 0x00000800, 0x0003FA1C),
              Cat({Request(0x04, 0x02), Text("00020800"), Text("00000800"), Text("FA1C"), {0xF7}}));
    EXPECT_EQ(BuildCheckSum(0, 0, 0).size(), 28u);
}

}  // namespace
