#include "largest_reply_check.h"

#include "midi/midi_ctrl.h"
#include "midi/midi_in_drv.h"
#include "midi/system_backend.h"
#include "protocol/sysex_codec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The index of the port whose listed name passes the test; -1 if none.
int IndexOf(const CMidiPortBackend& backend, bool bInput, const std::function<bool(const std::string&)>& isIt)
{
    const int nCount = bInput ? backend.InputCount() : backend.OutputCount();
    for (int i = 0; i < nCount; ++i) {
        if (isIt((bInput ? backend.InputName(i) : backend.OutputName(i)).value_or("")))
            return i;
    }
    return -1;
}

}  // namespace

bool CLargestReplyCheck::CCommandCounter::OnCommand(std::uint32_t nCommand, std::intptr_t)
{
    ++m_anCounts[nCommand];
    return true;
}

int CLargestReplyCheck::CCommandCounter::Count(std::uint32_t nCommand) const
{
    const auto it = m_anCounts.find(nCommand);
    return it == m_anCounts.end() ? 0 : it->second;
}

CLargestReplyCheck::CLargestReplyCheck()
{
    m_loop.SetTarget(CLoop::ETarget::Engine, &m_commands);
    m_module.Attach(m_replies);
}

CLargestReplyCheck::~CLargestReplyCheck()
{
    m_loop.SetTarget(CLoop::ETarget::Engine, nullptr);
}

void CLargestReplyCheck::ExpectWhole(const std::function<bool(const std::string&)>& isModulePort)
{
    const auto pBackend = CreateSystemBackend();
    const int nIn = IndexOf(*pBackend, true, isModulePort);
    const int nOut = IndexOf(*pBackend, false, isModulePort);
    ASSERT_GE(nIn, 0);
    ASSERT_GE(nOut, 0);
    CMMidiCtrl ctrl(m_loop, *pBackend);
    ASSERT_EQ(ctrl.SetInPort(nIn), 0);
    ASSERT_EQ(ctrl.SetOutPort(nOut), 0);

    // Replies an earlier module sent may still wait in the interface for a
    // reader, and reach this one once its port is open: they are not this
    // check's.
    const auto drainUntil = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < drainUntil) {
        std::this_thread::sleep_for(1ms);
        m_loop.RunPending();
        while (ctrl.ReadByte() >= 0) {
        }
    }

    int nChunks = 0;
    const Bytes modeOn = BuildUpdateModeOn(SEmulatorConfig{}.strKeyword);
    EXPECT_EQ(Exchange(ctrl, modeOn, Expected(modeOn).size(), nChunks), Expected(modeOn));
    for (const std::uint32_t nAddress : {0x000000u, 0x0B8000u, 0x7F8000u}) {
        SCOPED_TRACE(nAddress);
        const Bytes upload = BuildUploadRequest(0x8000, CFlashMemory::kReadBase + nAddress);
        const Bytes expected = Expected(upload);
        ASSERT_GT(expected.size(), 37'000u);
        const Bytes received = Exchange(ctrl, upload, expected.size(), nChunks);
        EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes arrived";
        EXPECT_EQ(nChunks, 1) << "the system's pieces are joined up to F7";
    }
}

// Sends the request through the updater's transport and returns what came
// back within the time, with the number of chunks it came in.
CLargestReplyCheck::Bytes CLargestReplyCheck::Exchange(CMMidiCtrl& ctrl, const Bytes& request, std::size_t nExpected,
                                                       int& nChunks)
{
    const int nBefore = m_commands.Count(CMMidiInDrv::kDataArrivedCommand);
    ctrl.SendSysEx(request);
    Bytes aReceived;
    // A chunk's bytes are readable a moment before its notice is posted.
    const auto arrived = [&] { return m_commands.Count(CMMidiInDrv::kDataArrivedCommand) - nBefore; };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((aReceived.size() < nExpected || arrived() == 0) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        m_loop.RunPending();
        for (int nByte = ctrl.ReadByte(); nByte >= 0; nByte = ctrl.ReadByte())
            aReceived.push_back(static_cast<std::uint8_t>(nByte));
    }
    std::this_thread::sleep_for(20ms);
    m_loop.RunPending();
    nChunks = arrived();
    return aReceived;
}

// What the module answers to the request.
CLargestReplyCheck::Bytes CLargestReplyCheck::Expected(const Bytes& request)
{
    m_replies.m_aSent.clear();
    m_module.OnMessage(request);
    return m_replies.m_aSent.empty() ? Bytes{} : m_replies.m_aSent.front();
}
