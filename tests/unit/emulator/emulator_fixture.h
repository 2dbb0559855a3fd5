#pragma once

#include "emulator/module_emulator.h"
#include "protocol/sysex_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Records what the module sends instead of delivering it.
class CRecordingLink final : public CVirtualDeviceLink {
public:
    struct SSent {
        CBytes message;
        std::chrono::milliseconds extraDelay;
    };

    void Send(CBytes message, std::chrono::milliseconds extraDelay) override
    {
        m_aSent.push_back({std::move(message), extraDelay});
    }
    void Unplug() override { ++m_nUnplugs; }

    std::vector<SSent> m_aSent;
    unsigned m_nUnplugs = 0;
};

inline const std::string kKeyword = "#3562 QED-BP";

// Drives one emulator through a recording link, one request at a time.
class CEmulatorTest : public ::testing::Test {
protected:
    void Start(SEmulatorConfig config = {}, SFaultPlan faults = {})
    {
        m_pEmulator = std::make_unique<CModuleEmulator>(std::move(config), std::move(faults));
        m_pEmulator->Attach(m_link);
    }

    CModuleEmulator& Emulator() { return *m_pEmulator; }

    // Sends one request; returns what the module answered to it.
    std::vector<CBytes> Request(const CBytes& message)
    {
        const std::size_t nBefore = m_link.m_aSent.size();
        m_pEmulator->OnMessage(message);
        std::vector<CBytes> aReplies;
        for (std::size_t i = nBefore; i < m_link.m_aSent.size(); ++i)
            aReplies.push_back(m_link.m_aSent[i].message);
        return aReplies;
    }

    // The result byte of the single reply to a request; -1 when there was none.
    int Result(const CBytes& message)
    {
        const std::vector<CBytes> aReplies = Request(message);
        if (aReplies.size() != 1 || aReplies[0].size() < 9)
            return -1;
        return aReplies[0][7];
    }

    // Update Mode On and Select Device 0, both expected to succeed.
    void OpenSession()
    {
        ASSERT_EQ(Result(BuildUpdateModeOn(kKeyword)), 0x01);
        ASSERT_EQ(Result(BuildSelectDevice(0)), 0x01);
    }

    static CBytes Download(std::span<const std::uint8_t> data, std::uint32_t nOffset)
    {
        CSpanByteSource source(data);
        CBytes message;
        BuildDownload(static_cast<std::uint32_t>(data.size()), nOffset, source, message);
        return message;
    }

    // Select Block, Downloads of up to 2450 bytes and Write Block; true when every reply was 01.
    bool WriteBlock(std::uint32_t nAddress, std::span<const std::uint8_t> data)
    {
        bool bOk = Result(BuildSelectBlock(nAddress, static_cast<std::uint32_t>(data.size()))) == 0x01;
        for (std::size_t nOffset = 0; bOk && nOffset < data.size(); nOffset += kMaxPacketData) {
            const auto packet = data.subspan(nOffset, std::min(kMaxPacketData, data.size() - nOffset));
            bOk = Result(Download(packet, static_cast<std::uint32_t>(nOffset))) == 0x01;
        }
        return bOk && Result(BuildWriteBlock()) == 0x01;
    }

    // Reads device memory through an Upload Request; nothing when the reply does not decode.
    std::optional<CBytes> Upload(std::uint32_t nAddress, std::uint32_t nLength)
    {
        const std::vector<CBytes> aReplies = Request(BuildUploadRequest(nLength, nAddress + CFlashMemory::kReadBase));
        if (aReplies.size() != 1)
            return std::nullopt;
        CBytes data(nLength);
        const std::optional<std::size_t> nCount = UnpackReplyData(aReplies[0], data);
        if (!nCount || *nCount != nLength)
            return std::nullopt;
        return data;
    }

    static CBytes Pattern(std::size_t nLength, std::uint8_t nSeed)
    {
        CBytes data(nLength);
        for (std::size_t i = 0; i < nLength; ++i)
            data[i] = static_cast<std::uint8_t>(nSeed + i * 7 + (i >> 8));
        return data;
    }

    static std::uint32_t Sum16(std::span<const std::uint8_t> data) { return DataSum(data) & 0xFFFF; }

    CRecordingLink m_link;
    std::unique_ptr<CModuleEmulator> m_pEmulator;
};
