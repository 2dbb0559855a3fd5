#pragma once

#include "midi/midi_ctrl.h"
#include "midi/backends/virtual/virtual_device.h"
#include "platform/command_target.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Counts the commands that reach it; stands in for the window that the
// transport posts to.
class CCommandCounter final : public CCommandTarget {
public:
    bool OnCommand(std::uint32_t nCommand, std::intptr_t) override
    {
        ++m_aCounts[nCommand];
        return true;
    }
    int Count(std::uint32_t nCommand) const
    {
        auto it = m_aCounts.find(nCommand);
        return it == m_aCounts.end() ? 0 : it->second;
    }

private:
    std::map<std::uint32_t, int> m_aCounts;
};

// A device that answers every message with the same message.
class CEchoDevice final : public CVirtualDevice {
public:
    void Attach(CVirtualDeviceLink& link) override { m_pLink = &link; }
    void OnMessage(std::span<const std::uint8_t> message) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_aMessages.emplace_back(message.begin(), message.end());
        }
        m_pLink->Send(Bytes(message.begin(), message.end()));
    }
    std::vector<Bytes> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_aMessages;
    }

private:
    CVirtualDeviceLink* m_pLink = nullptr;
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_aMessages;
};

// Everything the controller's queue holds now.
inline Bytes ReadAll(CMMidiCtrl& ctrl)
{
    Bytes aBytes;
    for (int nByte = ctrl.ReadByte(); nByte >= 0; nByte = ctrl.ReadByte())
        aBytes.push_back(static_cast<std::uint8_t>(nByte));
    return aBytes;
}
