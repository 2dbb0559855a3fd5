/*
 * Lets tests run the engine's script interpreter on a text of their own and read back what it
 * asked of the device. SetScript puts the text in place and rewinds it. An overridden device
 * operation appends a line to ops and normally posts Cmd::StepScript, so the script moves on
 * through a posted command and not by a nested call. The backend has no ports, so no device is
 * opened.
 */
#pragma once

// An engine whose device-facing script operations are recorded instead of
// sent, so the interpreter can be walked line by line without a module.

#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/midi_ctrl.h"
#include "midi/port_backend.h"
#include "platform/sim_loop.h"

#include <string>
#include <vector>

class CNoPortsBackend final : public CMidiPortBackend {
public:
    int InputCount() const override { return 0; }
    int OutputCount() const override { return 0; }
    std::optional<std::string> InputName(int) const override { return std::nullopt; }
    std::optional<std::string> OutputName(int) const override { return std::nullopt; }
    std::unique_ptr<CMidiInputConnection> OpenInput(int, SysExCallback) override { return nullptr; }
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int) override { return nullptr; }
};

// Constructed before the engine, which keeps a reference to it.
struct SNoPortsHolder {
    CNoPortsBackend m_backend;
};

// Bases are constructed in the order written, so the holder must stay first: its backend has to
// exist when it is handed to CTamrinDoc, and it then also outlives the engine on destruction.
class CScriptDoc final : private SNoPortsHolder, public CTamrinDoc {
public:
    explicit CScriptDoc(CSimLoop& loop) : CTamrinDoc(loop, m_backend) {}

    std::vector<std::string> ops;            // device operations asked for, with their values
    std::vector<std::uint32_t> commands;     // every command offered to the engine

    using CTamrinDoc::BeginRun;
    using CTamrinDoc::FindKeyword;
    using CTamrinDoc::ParseHex;
    using CTamrinDoc::ParseModelReply;
    using CTamrinDoc::RouteSysEx;

    bool OnCommand(std::uint32_t nCommand, std::intptr_t lParam) override
    {
        // Logged before the base class decides, so a command it turns down is counted too.
        commands.push_back(nCommand);
        return CTamrinDoc::OnCommand(nCommand, lParam);
    }

    // Loads a script text of the test's own.
    void SetScript(std::string strScript)
    {
        m_strScript = std::move(strScript);
        // Taken from the member, since the argument has been moved from by now.
        m_nScriptSize = static_cast<std::uint32_t>(m_strScript.size());
        m_nScriptPos = 0;
    }

    int Count(std::uint32_t nCommand) const
    {
        return static_cast<int>(std::count(commands.begin(), commands.end(), nCommand));
    }

protected:
    void UpdateModeOn() override { Record("UpdateModeOn " + m_strKeyword); }
    void UpdateModeOff() override
    {
        // In a check pass this leaves only the record and posts no further step, unlike the
        // operations that go through Record.
        ops.push_back("UpdateModeOff");
        if (!IsCheckPass())
            PostCommand(Cmd::StepScript);
    }
    void UpBaudrate() override { Record("UpBaudrate"); }
    void ResetBaudrate() override { Record("ResetBaudrate"); }
    void SelectDevice() override
    {
        Record("SelectDevice " + std::to_string(m_nDevice) + " " +
               m_astrDeviceName[static_cast<std::size_t>(m_nDevice)]);
    }
    void StartUpdateDevice(std::uint32_t a, std::uint32_t s, std::uint32_t f, std::uint32_t o) override
    {
        Record("UpdateDevice " + Hex(a) + " " + Hex(s) + " " + Hex(f) + " " + Hex(o));
    }
    void StartUpdateBlock(std::uint32_t a, std::uint32_t l, std::uint32_t f, std::uint32_t o) override
    {
        Record("UpdateBlock " + Hex(a) + " " + Hex(l) + " " + Hex(f) + " " + Hex(o));
    }
    void StartUpdateArea(std::uint32_t a, std::uint32_t s, std::uint32_t o, std::uint32_t l) override
    {
        Record("UpdateArea " + Hex(a) + " " + Hex(s) + " " + Hex(o) + " " + Hex(l));
    }
    void AreaCheck() override
    {
        Record("AreaCheck " + Hex(m_nCheckFile) + " " + Hex(m_nCheckOffset) + " " + Hex(m_nCheckAddress) + " " +
               Hex(m_nCheckLength));
    }
    void AreaUpload() override
    {
        Record("AreaUpload " + Hex(m_nUploadAddress) + " " + Hex(m_nUploadLength) + " " + m_strUploadFile);
    }

private:
    static std::string Hex(std::uint32_t n)
    {
        // A 32-bit value needs at most eight digits and the closing zero, so twelve characters
        // suffice. There is no prefix or padding: 0x1f40 is written 1F40.
        char sz[12];
        std::snprintf(sz, sizeof sz, "%X", n);
        return sz;
    }

    // The module's answer is taken for granted: the script goes on.
    void Record(std::string strOp)
    {
        ops.push_back(std::move(strOp));
        PostCommand(Cmd::StepScript);
    }
};
