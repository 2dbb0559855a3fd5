/*
 * Checks that module memory read over MIDI ends up in files, whether a script's AREA_UPLOAD asks
 * for it or the module sends a dump unasked. Each test builds a rig, lets it run in virtual time
 * and compares the file with the emulator's flash. The fixture makes a fresh directory current
 * beforehand, so that relative file names resolve there, and restores the previous one afterwards.
 */
#include "updater_rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Runs the test in a directory of its own, where the engine writes its files.
class MemoryRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("zvk_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run cut off before TearDown may have left files here, which could pass for this run's
        // output.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }

    void TearDown() override
    {
        // The directory is left before it is removed, since Windows refuses to delete a process's
        // current directory.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_dir);
    }

    static CBytes ReadFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return CBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

const std::string kUpload5000 =
    "KEYWORD,\"#3562 QED-BP\"\r\nSET_UPDATE_MODE_ON\r\nAREA_UPLOAD,00020000,00001388,\"upload.bin\"\r\n"
    "SET_UPDATE_MODE_OFF\r\n";

}  // namespace

TEST_F(MemoryRead, AreaUploadCopiesModuleMemoryIntoAFileChunkByChunk)
{
    CUpdaterRig rig;
    ASSERT_TRUE(rig.RunInstallationScript(kUpload5000));

    EXPECT_EQ(ReadFile("upload.bin"), rig.module.Flash().Read(0x20000, 5000));
    const auto uploads = rig.trace.Sent(0x03, 0x01);
    ASSERT_EQ(uploads.size(), 3u);
    // 5000 bytes (0x1388) split into 2048 + 2048 + 904, so the addresses step by 0x800. The
    // requests carry 0x02000000 on top of the flash address; the sums below use the plain address.
    EXPECT_EQ(uploads[0].message, BuildUploadRequest(2048, 0x02020000));
    EXPECT_EQ(uploads[1].message, BuildUploadRequest(2048, 0x02020800));
    EXPECT_EQ(uploads[2].message, BuildUploadRequest(904, 0x02021000));
    const auto sums = rig.trace.Sent(0x04, 0x02);
    ASSERT_EQ(sums.size(), 3u);
    const auto memory = rig.module.Flash().Read(0x20000, 5000);
    EXPECT_EQ(sums[2].message,
              BuildCheckSum(0x21000, 904, DataSum(std::span(memory).subspan(4096))));
    EXPECT_TRUE(rig.module.Violations().empty());
    EXPECT_TRUE(rig.doc.m_strStatus.empty());
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::UpdateModeOff), 1u);
    EXPECT_EQ(rig.doc.m_bUploading, 0);
}

TEST_F(MemoryRead, ARefusedChunkSumHaltsTheUploadAndKeepsTheChunksRead)
{
    CUpdaterRig rig({.faults = {.aFailReply = {{.eKind = ERequestKind::CheckSum, .nNth = 2,
                                                .strText = "Sum Error"}}}});
    ASSERT_TRUE(rig.RunInstallationScript(kUpload5000));
    EXPECT_EQ(rig.doc.m_strStatus, "Sum Error");
    // 4096 bytes are two chunks: the second is in the file although its sum was refused, and the
    // third never gets there.
    EXPECT_EQ(ReadFile("upload.bin"), rig.module.Flash().Read(0x20000, 4096));
    EXPECT_EQ(rig.doc.m_bUploading, 0);
}

TEST_F(MemoryRead, AnUploadFileThatCannotBeCreatedHaltsTheRunWithItsName)
{
    std::filesystem::create_directory("upload.bin");  // a directory cannot be opened as a file
    CUpdaterRig rig;
    ASSERT_TRUE(rig.RunInstallationScript(kUpload5000));
    EXPECT_EQ(rig.doc.m_strStatus, "Cannot create upload.bin");
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Upload), 0u);
}

TEST_F(MemoryRead, AMemoryDumpFromTheModuleIsWrittenToItsFile)
{
    CUpdaterRig rig;
    rig.doc.Midi().SetInPort(0);
    // Both end addresses belong to the dump: 0x0BFFE6 to 0x0BFFF7 is 0x12, or 18, bytes.
    const CBytes data = rig.module.Flash().Read(0x0BFFE6, 18);
    rig.module.SendMemoryDump(0x020BFFE6, 0x020BFFF7, data);
    rig.loop.RunFor(1s);
    EXPECT_EQ(ReadFile("MemDump_020BFFE6_020BFFF7 .bin"), data);
}
