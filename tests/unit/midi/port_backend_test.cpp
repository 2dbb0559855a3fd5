/*
 * Checks two things: the confirmations that the backend's base class adds to opening and closing
 * an input, and the test for SysEx data. A small backend with one input counts its open
 * connections, which lets the confirmation callback see whether the connection is already gone.
 */
#include "midi/port_backend.h"
#include "midi/sysex_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A backend whose open and close finish at once, without confirmations of its own.
class CPlainBackend final : public CMidiPortBackend {
public:
    class CInput final : public CMidiInputConnection {
    public:
        // Counts through a reference into the backend, which must therefore outlive its
        // connections.
        explicit CInput(int& nOpen) : m_nOpen(nOpen) { ++m_nOpen; }
        ~CInput() override { --m_nOpen; }
        bool Stop() override { return true; }
        std::string PortName() const override { return "In"; }

    private:
        int& m_nOpen;
    };

    int InputCount() const override { return 1; }
    int OutputCount() const override { return 0; }
    std::optional<std::string> InputName(int nIndex) const override
    {
        return nIndex == 0 ? std::optional<std::string>("In") : std::nullopt;
    }
    std::optional<std::string> OutputName(int) const override { return std::nullopt; }
    std::unique_ptr<CMidiInputConnection> OpenInput(int nIndex, SysExCallback) override
    {
        return nIndex == 0 ? std::make_unique<CInput>(m_nOpen) : nullptr;
    }
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int) override { return nullptr; }

    int m_nOpen = 0;
};

TEST(PortBackendTest, ImmediateBackendsConfirmTheOpenAtOnceAndTheCloseAfterIt)
{
    CPlainBackend backend;
    int nConfirmed = 0;
    // -1 means no confirmation yet; each confirmation overwrites it, so the value from the close
    // is the one that stays.
    int nOpenAtCloseConfirmation = -1;
    auto onConfirm = [&] {
        ++nConfirmed;
        nOpenAtCloseConfirmation = backend.m_nOpen;
    };

    EXPECT_EQ(backend.OpenConfirmedInput(1, [](auto) {}, onConfirm), nullptr);
    EXPECT_EQ(nConfirmed, 0);

    auto pInput = backend.OpenConfirmedInput(0, [](auto) {}, onConfirm);
    ASSERT_NE(pInput, nullptr);
    EXPECT_EQ(nConfirmed, 1);
    pInput.reset();
    EXPECT_EQ(nConfirmed, 2);
    // 0 shows that the backend's connection was destroyed before the close was confirmed.
    EXPECT_EQ(nOpenAtCloseConfirmation, 0);
}

TEST(PortBackendTest, OnlySysExAndItsPiecesCountAsSysExData)
{
    struct SCase {
        std::vector<std::uint8_t> aData;
        bool bSysEx;
    };
    // The first byte decides in these cases: 0xF0, 0xF7 and data bytes below 0x80 count, other
    // status bytes and empty data do not.
    const SCase aCases[] = {
        {{0xF0, 0x7E, 0xF7}, true},
        {{0x12, 0x34}, true},
        {{0xF7}, true},
        {{}, false},
        {{0x90, 0x40, 0x7F}, false},
        {{0xFE}, false},
        {{0xF8}, false},
        {{0xF1, 0x00}, false},
        {{0xE0, 0x00, 0x40}, false},
    };
    // front() on an empty vector is undefined, so -1 is printed for it; the int also makes the
    // byte print as a number.
    for (const SCase& c : aCases)
        EXPECT_EQ(IsSysExData(c.aData), c.bSysEx) << (c.aData.empty() ? -1 : c.aData.front());
}

}  // namespace
