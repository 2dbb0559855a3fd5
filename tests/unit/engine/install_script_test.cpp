/*
 * Runs install scripts through CScriptDoc and compares the operations recorded in doc.ops with the
 * expected ones. A script can run in two passes: the check pass opens images and reads version
 * stamps, while the installation pass also selects the device and updates it. BeginRun and
 * m_bInstalling choose the pass, SetScript or LoadScript supplies the text, and BeginScript starts
 * the reader, which works as the simulated loop runs. A finished installation resets the session,
 * so values read from the script must be checked before its end. A bad field stops the script with
 * a warning.
 */
#include "script_doc.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Ops = std::vector<std::string>;

namespace {

// The blanks belong to the text, as the tests compare it whole with the warning and the status
// line.
constexpr const char* kScriptError = "    Script Error        ";

class InstallScript : public ::testing::Test {
protected:
    // Declared before doc, which is built on it and posts a last command to it when destroyed;
    // members are destroyed in reverse order.
    CSimLoop loop;
    CScriptDoc doc{loop};

    // Runs a script of the test's own in the installation pass.
    void RunInstalling(const std::string& strScript)
    {
        doc.BeginRun(ERunKind::Installation);
        doc.m_bInstalling = 1;
        doc.SetScript(strScript);
        doc.BeginScript();
        loop.RunFor(10s);
    }

    void RunCheckPass(const std::string& strScript)
    {
        // Link state 2 means the model name has been answered, which is when a check pass starts.
        doc.m_nLinkState = 2;
        doc.BeginRun(ERunKind::CheckPass);
        doc.SetScript(strScript);
        doc.BeginScript();
        loop.RunFor(10s);
    }
};

}  // namespace

TEST_F(InstallScript, CheckPassOfTheEmbeddedScriptOpensTheImagesAndReadsBothStamps)
{
    doc.m_nLinkState = 2;
    doc.BeginRun(ERunKind::CheckPass);
    doc.LoadScript();
    ASSERT_EQ(doc.m_nScriptSize, 641u);
    doc.BeginScript();
    loop.RunFor(10s);

    // The numbers are hexadecimal: slot, offset in the image, address to read, length. Offset
    // 9FFE6 is the image size A0000 less 1A (26), and 12 is 18 bytes.
    EXPECT_EQ(doc.ops, (Ops{"UpdateModeOn #3562 QED-BP", "AreaCheck 5 BFFE6 245FFE6 12",
                            "AreaCheck 2 9FFE6 20BFFE6 12", "UpdateModeOff"}));
    EXPECT_EQ(doc.m_files[2].strName, "zvk-sb_prg.ux");
    EXPECT_EQ(doc.m_files[2].strArea, "Program Area");
    EXPECT_EQ(doc.m_files[2].nSize, 655360u);
    EXPECT_EQ(doc.m_files[2].strVersion, "1.30");
    EXPECT_EQ(doc.m_files[5].strName, "zvk-sb_prm.ux");
    EXPECT_EQ(doc.m_files[5].strArea, "Voice Area");
    EXPECT_EQ(doc.m_files[5].nSize, 786432u);
    EXPECT_EQ(doc.m_nOpenFiles, 2);
    EXPECT_EQ(doc.Count(Cmd::RunFinished), 0) << "the check pass ends quietly";
    EXPECT_TRUE(doc.m_strScriptModel.empty()) << "MODEL_NAME is not read in the check pass";
    EXPECT_TRUE(loop.Warnings().empty());
}

TEST_F(InstallScript, InstallationPassOfTheEmbeddedScriptRunsEveryLineAndFinishes)
{
    doc.m_bInstalling = 1;
    doc.LoadScript();  // posts the start of the script itself
    // Stops after the second operation, because the end of the run clears m_strScriptModel.
    loop.RunUntil([&] { return doc.ops.size() == 2; }, 10s);
    EXPECT_EQ(doc.m_strScriptModel, "ZVK-SB");
    loop.RunFor(10s);

    // The check addresses follow from the update addresses: 20000 + 9FFE6 + 2000000 is 20BFFE6,
    // and 3A0000 + BFFE6 + 2000000 is 245FFE6. Moving an image means changing both.
    EXPECT_EQ(doc.ops, (Ops{"UpdateModeOn #3562 QED-BP", "SelectDevice 0 \"Main\"", "AreaCheck 5 BFFE6 245FFE6 12",
                            "UpdateDevice 3A0000 4000 5 0", "AreaCheck 2 9FFE6 20BFFE6 12",
                            "UpdateDevice 20000 4000 2 0", "UpdateModeOff"}));
    EXPECT_EQ(doc.m_nBlockMark, 2);
    EXPECT_EQ(doc.Count(Cmd::RunFinished), 1);
    EXPECT_EQ(doc.Count(Cmd::ImageOpened), 1) << "only the program-area image is announced";
    EXPECT_EQ(doc.m_bInstalling, 0) << "the end of the script ends the run";
}

TEST_F(InstallScript, ReaderRulesDecideWhichLinesRun)
{
    struct SCase {
        const char* szName;
        std::string strScript;
        Ops expected;
    };
    // A line ends only at CR LF, so text with bare LF forms one field that matches no keyword.
    // Fields are read one after another, and what a keyword leaves over is read as the next line.
    // That is why UPDATE_BLOCK can pick up its start from the following line and RESET_BAUDRATE
    // still runs after a comma.
    const SCase cases[] = {
        {"keywords ignore case", "set_update_mode_on\r\nSet_Update_Device,1,x\r\n",
         {"UpdateModeOn ", "SelectDevice 1 x"}},
        {"a blank before the line end hides the keyword", "UP_BAUDRATE \r\nRESET_BAUDRATE\r\n", {"ResetBaudrate"}},
        {"comments and empty lines are skipped", ";x\r\n#UP_BAUDRATE\r\n\r\nRESET_BAUDRATE\r\n", {"ResetBaudrate"}},
        {"a blank then ; is not a comment", " ;UP_BAUDRATE\r\nRESET_BAUDRATE\r\n", {"ResetBaudrate"}},
        {"a final line without CR LF still runs", "UP_BAUDRATE\r\nRESET_BAUDRATE", {"UpBaudrate", "ResetBaudrate"}},
        {"LF-only lines run into each other", "UP_BAUDRATE\nRESET_BAUDRATE\n", {}},
        {"a length field of 12 means 18 bytes, an empty field 0", "AREA_CHECK,2,,020BFFE6,12\r\n",
         {"AreaCheck 2 0 20BFFE6 12"}},
        {"numeric fields are trimmed", "AREA_CHECK, 2 ,\t9FFE6,020BFFE6 ,12\r\n", {"AreaCheck 2 9FFE6 20BFFE6 12"}},
        {"UPDATE_BLOCK with three fields takes its start from the next line",
         "UPDATE_BLOCK,00020000,00001000,2\r\n10\r\n", {"UpdateBlock 20000 1000 2 10"}},
        {"UPDATE_DEVICE reads a start only after a comma", "UPDATE_DEVICE,00020000,4000,2\r\nUP_BAUDRATE\r\n",
         {"UpdateDevice 20000 4000 2 0", "UpBaudrate"}},
        {"UPDATE_DEVICE with a start", "UPDATE_DEVICE,00021000,4000,2,100\r\n", {"UpdateDevice 21000 4000 2 100"}},
        {"surplus fields are read as lines of their own", "UP_BAUDRATE,RESET_BAUDRATE,junk\r\n",
         {"UpBaudrate", "ResetBaudrate"}},
        {"AREA_UPLOAD trims its file name", "AREA_UPLOAD,00020000,1388, \"dump.bin\" \r\n",
         {"AreaUpload 20000 1388 dump.bin"}},
        {"IF and ENDIF send nothing", "IF\r\nENDIF\r\nUP_BAUDRATE\r\n", {"UpBaudrate"}},
    };
    for (const SCase& c : cases) {
        // A document per case keeps the slots and session state of one script out of the next.
        CSimLoop caseLoop;
        CScriptDoc caseDoc(caseLoop);
        caseDoc.m_bInstalling = 1;
        caseDoc.SetScript(c.strScript);
        caseDoc.BeginScript();
        caseLoop.RunFor(10s);
        EXPECT_EQ(caseDoc.ops, c.expected) << c.szName;
        EXPECT_TRUE(caseLoop.Warnings().empty()) << c.szName;
        EXPECT_EQ(caseDoc.Count(Cmd::RunFinished), 1) << c.szName;
    }
}

TEST_F(InstallScript, BadFieldsAreScriptErrorsThatHaltTheInstallation)
{
    struct SCase {
        const char* szName;
        std::string strScript;
    };
    // Numbers are hexadecimal: 32 is slot 50, which does not exist, and device 80 has the top bit
    // set, which a SysEx data byte cannot have. The digits of the long keyword make 45 characters,
    // one over the limit. The literal after \xF7 is split because B is a hexadecimal digit and
    // would be taken into the escape. Slot 0 is empty, so a length of 1 already passes the end of
    // its image.
    const SCase cases[] = {
        {"SET_UPDATE_DEVICE without a number", "SET_UPDATE_DEVICE"},
        {"SET_UPDATE_DEVICE without a name", "SET_UPDATE_DEVICE,0"},
        {"a device number that cannot be sent", "SET_UPDATE_DEVICE,80,Main\r\n"},
        {"a keyword longer than 44 characters", "KEYWORD,\"123456789012345678901234567890123456789012345\"\r\n"},
        {"a keyword with a byte that is no data byte", "KEYWORD,\"#3562 QED\xF7" "BP\"\r\n"},
        {"a keyword with an 8-bit letter", "KEYWORD,Cl\xE9\r\n"},
        {"UPDATE_DEVICE without a slot", "UPDATE_DEVICE,00020000,4000"},
        {"UPDATE_DEVICE with slot 50", "UPDATE_DEVICE,00020000,4000,32,0\r\n"},
        {"UPDATE_DEVICE with segment size 0", "UPDATE_DEVICE,00020000,0,2,0\r\n"},
        {"UPDATE_DEVICE whose start is missing after a comma", "UPDATE_DEVICE,00020000,4000,2,"},
        {"UPDATE_BLOCK with slot 50", "UPDATE_BLOCK,00020000,1000,32,0\r\n"},
        {"UPDATE_BLOCK ending at its slot", "UPDATE_BLOCK,00020000,1000,2"},
        {"UPDATE_AREA whose third field ends the line", "UPDATE_AREA,0,4000,0\r\n0,0\r\n"},
        {"UPDATE_AREA past the image in slot 0", "UPDATE_AREA,0,4000,0,0,1\r\n"},
        {"AREA_CHECK missing a field", "AREA_CHECK,2,9FFE6,020BFFE6"},
        {"AREA_CHECK with slot 50", "AREA_CHECK,32,9FFE6,020BFFE6,12\r\n"},
        {"AREA_UPLOAD without a file name", "AREA_UPLOAD,00020000,1388"},
    };
    // Only cases ending in CR LF get a further line. The others test a field missing at the end of
    // the text, and anything appended could be read as that field.
    for (const SCase& c : cases) {
        CSimLoop caseLoop;
        CScriptDoc caseDoc(caseLoop);
        caseDoc.m_bInstalling = 1;
        // A line after the bad one shows that the script stops there.
        caseDoc.SetScript(c.strScript.ends_with("\r\n") ? c.strScript + "UP_BAUDRATE\r\n" : c.strScript);
        caseDoc.BeginScript();
        caseLoop.RunFor(10s);
        EXPECT_EQ(caseLoop.Warnings(), (Ops{kScriptError})) << c.szName;
        EXPECT_TRUE(caseDoc.ops.empty()) << c.szName << ": the script must stop at the bad line";
        EXPECT_EQ(caseDoc.m_strStatus, kScriptError) << c.szName;
        // The halt ends the run without RunFinished, so a failed script can be told from a
        // completed one.
        EXPECT_EQ(caseDoc.m_bInstalling, 0) << c.szName;
        EXPECT_EQ(caseDoc.Count(Cmd::RunFinished), 0) << c.szName;
    }
}

TEST_F(InstallScript, UpdateAreaOfAnEmptySlotWithStartAndLengthZeroIsNoError)
{
    // Start 0 and length 0 stay within an image of size 0, so the bounds check must let the line
    // through; length 1 in the table above does not pass.
    RunInstalling("UPDATE_AREA,0,4000,0,0,0\r\n");
    EXPECT_TRUE(loop.Warnings().empty());
    EXPECT_EQ(doc.ops, (Ops{"UpdateArea 0 4000 0 0"}));
}

TEST_F(InstallScript, KeywordAndNameFieldsKeepOrDropQuotesAsTheirKeywordSays)
{
    // The three keywords treat quotes differently: KEYWORD drops each one, so "a"b" becomes ab;
    // MODEL_NAME trims the blanks and quotes around the name; SET_UPDATE_DEVICE keeps its field as
    // it is, leading blank included.
    RunInstalling("KEYWORD,\"a\"b\"\r\nMODEL_NAME,  \"ZVK-SB\" \r\nSET_UPDATE_DEVICE,0, \"Main\" \r\n");
    EXPECT_EQ(doc.ops, (Ops{"SelectDevice 0  \"Main\" "}));
    // ResetSession at the end of the run clears the keyword and model name.
    EXPECT_TRUE(doc.m_strKeyword.empty());

    CSimLoop loop2;
    CScriptDoc doc2(loop2);
    doc2.m_bInstalling = 1;
    doc2.SetScript("KEYWORD,\"a\"b\"\r\nMODEL_NAME,  \"ZVK-SB\" \r\nUP_BAUDRATE\r\n");
    doc2.BeginScript();
    // Stops at the first operation, while the session still holds the values read before it.
    loop2.RunUntil([&] { return !doc2.ops.empty(); }, 10s);
    EXPECT_EQ(doc2.m_strKeyword, "ab");
    EXPECT_EQ(doc2.m_strScriptModel, "ZVK-SB");
}

TEST_F(InstallScript, AKeywordLineAtTheVeryEndLeavesTheKeywordEmpty)
{
    doc.m_bInstalling = 1;
    doc.m_strKeyword = "old";
    doc.SetScript("UP_BAUDRATE\r\nKEYWORD");
    doc.BeginScript();
    loop.RunUntil([&] { return doc.Count(Cmd::RunFinished) == 1; }, 10s);
    EXPECT_TRUE(doc.m_strKeyword.empty());
}

TEST_F(InstallScript, CheckPassSendsNothingForLinesThatOnlyTheInstallationRuns)
{
    // Even UP_BAUDRATE, which needs no fields or image, is passed over: the pass decides, not
    // whether the line could run.
    RunCheckPass(
        "MODEL_NAME,x\r\nSET_UPDATE_DEVICE,0,Main\r\nIF\r\nUPDATE_DEVICE,00020000,4000,2,0\r\nENDIF\r\n"
        "UP_BAUDRATE\r\nAREA_UPLOAD,0,10,f\r\n");
    EXPECT_TRUE(doc.ops.empty());
    EXPECT_EQ(doc.m_nBlockMark, 0);
    EXPECT_TRUE(loop.Warnings().empty());
}

TEST_F(InstallScript, ParseHexFollowsTheScriptsDigitRules)
{
    // Each digit shifts the value by 4 bits and is ORed in: "1G" is 0x10 | 16 = 0x10, where adding
    // would give 0x20. Letters count on past F, so Z is 35. A blank is a zero digit ("1 2" is
    // 0x102), while * is skipped ("1*2" is 0x12). With nine digits the first is shifted out of the
    // 32 bits.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"0009FFE6", 0x9FFE6}, {"12", 0x12},        {"", 0},
        {"ab", 0xAB},          {"G", 16},            {"1*2", 0x12},
        {"*1", 0x01},          {"1 2", 0x102},       {"123456789", 0x23456789},
        {"Z", 35},             {"1G", 0x10 | 16},    {"FFFFFFFF", 0xFFFFFFFF},
    };
    for (const auto& [szField, nExpected] : cases)
        EXPECT_EQ(CScriptDoc::ParseHex(szField), nExpected) << szField;
}

TEST_F(InstallScript, FindKeywordMatchesWholeFieldsOnly)
{
    EXPECT_EQ(CScriptDoc::FindKeyword("area_upload"), 14);
    EXPECT_EQ(CScriptDoc::FindKeyword("KEYWORD"), 0);
    // 15 means no match. The whole field is compared, so a longer word or a leading blank fails,
    // while case does not matter.
    EXPECT_EQ(CScriptDoc::FindKeyword("KEYWORDS"), 15);
    EXPECT_EQ(CScriptDoc::FindKeyword(" IF"), 15);
    EXPECT_EQ(CScriptDoc::FindKeyword(""), 15);
}
