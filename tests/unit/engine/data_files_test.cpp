/*
 * Checks how OPEN_DATA_FILE lines fill the numbered slots of m_files with images. Each test sets
 * m_bInstalling, hands a short script to a CScriptDoc and lets the simulated loop run it. The file
 * name decides which image is used, and a slot stays filled until LoadScript frees it, so the
 * slots can still be read after the run has ended.
 */
#include "script_doc.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct SOpened {
    std::string strName;
    std::string strArea;
    std::uint32_t nSize;
    int nImageOpened;  // how often the form was told of a program-area image
};

SOpened OpenIntoSlot2(const std::string& strFileField)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    doc.m_bInstalling = 1;
    doc.SetScript("OPEN_DATA_FILE,2," + strFileField + "\r\n");
    doc.BeginScript();
    loop.RunFor(10s);
    const DataFile& file = doc.m_files[2];
    // A slot without an image has size 0; its area is then reported as empty, whatever the field
    // holds.
    return {file.strName, file.nSize ? file.strArea : "", file.nSize, doc.Count(Cmd::ImageOpened)};
}

}  // namespace

TEST(DataFiles, FileNamesSelectImagesByTheFirstTagOfTheTagTable)
{
    struct SCase {
        const char* szField;
        SOpened expected;
    };
    // The order of the tag table decides, not the position in the name: "prm_then_prg.ux" is a
    // program image although prm stands first. Names are trimmed of blanks and quotes and stored
    // in lower case.
    const SCase cases[] = {
        {"ZVK-SB_prg.ux", {"zvk-sb_prg.ux", "Program Area", 655360, 1}},
        {"ZVK-SB_prm.ux", {"zvk-sb_prm.ux", "Voice Area", 786432, 0}},
        {" \"ZVK-SB_PRG.UX\" ", {"zvk-sb_prg.ux", "Program Area", 655360, 1}},
        {"both_prg_prm.ux", {"both_prg_prm.ux", "Program Area", 655360, 1}},
        {"prm_then_prg.ux", {"prm_then_prg.ux", "Program Area", 655360, 1}},
        {"small_prg.ux", {"", "", 0, 0}},  // "all" comes first and has no image
        {"ZVK-SB_bot.ux", {"", "", 0, 0}},
        {"ZVK-SB_wav.ux", {"", "", 0, 0}},
        {"readme.txt", {"", "", 0, 0}},
    };
    for (const SCase& c : cases) {
        const SOpened opened = OpenIntoSlot2(c.szField);
        EXPECT_EQ(opened.strName, c.expected.strName) << c.szField;
        EXPECT_EQ(opened.strArea, c.expected.strArea) << c.szField;
        EXPECT_EQ(opened.nSize, c.expected.nSize) << c.szField;
        EXPECT_EQ(opened.nImageOpened, c.expected.nImageOpened) << c.szField;
    }
}

TEST(DataFiles, AnOpenedImageIsUsedInPlaceWithItsStampVersionAndOrder)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    doc.m_bInstalling = 1;
    // Slot 5 is opened first, so nOrder is 0 there and 1 in slot 2: it follows the order of
    // opening, not the slot number.
    doc.SetScript("OPEN_DATA_FILE,5,a_prm\r\nOPEN_DATA_FILE,2,a_prg\r\n");
    doc.BeginScript();
    loop.RunUntil([&] { return doc.Count(Cmd::RunFinished) == 1; }, 10s);

    const DataFile& prg = doc.m_files[2];
    ASSERT_EQ(prg.nSize, 655360u);
    EXPECT_EQ(prg.strVersion, "1.30");
    // The stamp starts 26 bytes before the end, at 655360 - 26 = 0x9FFE6. Its "130" is what
    // strVersion shows as "1.30".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(prg.pData) + prg.nSize - 26, 3), "130");
    EXPECT_EQ(doc.m_files[5].nOrder, 0);
    EXPECT_EQ(prg.nOrder, 1);
    EXPECT_EQ(doc.m_nOpenFiles, 2);
    EXPECT_GE(loop.Now(), 200ms) << "each opened image pauses 100 ms";

    // Loading the script again frees the slots, so each pass opens its images anew.
    doc.LoadScript();
    EXPECT_TRUE(doc.m_files[2].strName.empty());
    EXPECT_EQ(doc.m_files[2].nSize, 0u);
    EXPECT_EQ(doc.m_nOpenFiles, 0);
}

TEST(DataFiles, OpeningAUsedSlotKeepsItsImageAndOnlyResetsStartAndStatus)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    doc.m_bInstalling = 1;
    doc.SetScript("OPEN_DATA_FILE,2,a_prg\r\nOPEN_DATA_FILE,2,b_prm\r\n");
    doc.m_files[2].nStatus = 2;
    doc.BeginScript();
    // Stops between the two lines, as soon as the first has filled the slot, so the values planted
    // next can only be cleared by the second opening.
    loop.RunUntil([&] { return doc.m_files[2].nSize != 0; }, 10s);
    doc.m_files[2].nStart = 77;
    doc.m_files[2].nStatus = 2;
    loop.RunUntil([&] { return doc.Count(Cmd::RunFinished) == 1; }, 10s);

    EXPECT_EQ(doc.m_files[2].strName, "a_prg");
    EXPECT_EQ(doc.m_files[2].nSize, 655360u);
    EXPECT_EQ(doc.m_files[2].nStart, 0u);
    EXPECT_EQ(doc.m_files[2].nStatus, 0);
    EXPECT_EQ(doc.m_nOpenFiles, 1);
}

TEST(DataFiles, SlotFiftyEndsTheLineAndTheFileNameIsReadAsALineOfItsOwn)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    doc.m_bInstalling = 1;
    // Slot fields are hexadecimal: 32 is 50, which is no slot. A keyword stands in place of the
    // file name so that its being read as a line shows up as an operation.
    doc.SetScript("OPEN_DATA_FILE,32,UP_BAUDRATE\r\n");
    doc.BeginScript();
    loop.RunFor(10s);
    EXPECT_EQ(doc.ops, (std::vector<std::string>{"UpBaudrate"}));
    EXPECT_EQ(doc.m_nOpenFiles, 0);
}

TEST(DataFiles, ASlotFieldEndedByTheEndOfTheTextStillNamesItsSlot)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    doc.m_bInstalling = 1;
    // Both slots are marked, so a field wrongly read as 0 would show: slot 0 would be reset in
    // place of slot 5.
    doc.m_files[0].nStatus = 2;
    doc.m_files[5].nStatus = 2;
    doc.SetScript("OPEN_DATA_FILE,5");
    doc.BeginScript();
    loop.RunFor(10s);
    EXPECT_EQ(doc.m_files[5].nStatus, 0);
    EXPECT_EQ(doc.m_files[0].nStatus, 2);
}
