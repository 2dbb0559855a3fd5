// Install scripts: arbitrary text through the interpreter, with the embedded
// data files, on the virtual module, in the check pass and in an
// installation. Every run ends, each script step reading the text on; the
// check pass writes nothing; an installation programs only inside the ranges
// its lines name (for UPDATE_DEVICE the whole sectors, whose rest its fills
// write back), never a byte twice where no two lines share a sector, and a
// completed installation leaves such a line's range holding its image.
//
// Input: the script text.

#include "fuzz_rig.h"
#include "scratch_directory.h"

#include "engine/wait_states.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A range a script line named, with what it writes there.
struct SNamedRange {
    std::uint64_t nAddress;
    std::uint64_t nLength;
    bool bWholeSectors;  // its fills write back the rest of its sectors
    std::span<const std::uint8_t> data;

    std::uint64_t FirstSector() const { return nAddress / CFlashMemory::kSectorSize; }
    std::uint64_t LastSector() const { return (nAddress + nLength - 1) / CFlashMemory::kSectorSize; }
};

// The engine, noting the ranges its script lines name and its script steps.
class CWatchedDoc final : public CTamrinDoc {
public:
    using CTamrinDoc::CTamrinDoc;
    using CTamrinDoc::BeginRun;

    bool OnCommand(std::uint32_t nCommand, std::intptr_t lParam) override
    {
        if (nCommand == Cmd::StepScript)
            ++m_nSteps;
        return CTamrinDoc::OnCommand(nCommand, lParam);
    }

    std::vector<SNamedRange> m_ranges;
    long m_nSteps = 0;

protected:
    void StartUpdateDevice(std::uint32_t nAddress, std::uint32_t nSegSize, std::uint32_t nSlot,
                           std::uint32_t nStart) override
    {
        const DataFile& file = m_files[nSlot];
        if (nStart < file.nSize)
            Name(nAddress, file.nSize - nStart, true, file, nStart);
        CTamrinDoc::StartUpdateDevice(nAddress, nSegSize, nSlot, nStart);
    }
    void StartUpdateBlock(std::uint32_t nAddress, std::uint32_t nLength, std::uint32_t nSlot,
                          std::uint32_t nStart) override
    {
        const DataFile& file = m_files[nSlot];
        if (nStart < file.nSize)
            Name(nAddress, std::min(nLength, file.nSize - nStart), false, file, nStart);
        CTamrinDoc::StartUpdateBlock(nAddress, nLength, nSlot, nStart);
    }
    void StartUpdateArea(std::uint32_t nAddress, std::uint32_t nSegSize, std::uint32_t nStart,
                         std::uint32_t nLength) override
    {
        const DataFile& file = m_files[0];
        if (std::uint64_t{nStart} + nLength <= file.nSize)
            Name(nAddress, nLength, false, file, nStart);
        CTamrinDoc::StartUpdateArea(nAddress, nSegSize, nStart, nLength);
    }
    // Upload files go to the scratch directory under a name of our own.
    void AreaUpload() override
    {
        m_strUploadFile = "upload.bin";
        CTamrinDoc::AreaUpload();
    }

private:
    void Name(std::uint32_t nAddress, std::uint32_t nLength, bool bWholeSectors, const DataFile& file,
              std::uint32_t nStart)
    {
        if (nLength != 0 && file.pData)
            m_ranges.push_back({nAddress, nLength, bWholeSectors, std::span(file.pData + nStart, nLength)});
    }
};

using CRig = CFuzzRig<CWatchedDoc>;

constexpr long kMaxLoopSteps = 300'000;

// Each script step reads at least one character or ends a line.
void RequireBoundedSteps(const CWatchedDoc& doc)
{
    Require(doc.m_nSteps <= 2 * static_cast<long>(doc.m_nScriptSize) + 8, "every script step reads the script on");
}

// The check pass first, as after the module was found: it writes nothing.
void RunCheckPass(CRig& rig, const std::string& strScript)
{
    rig.doc.m_nLinkState = 2;
    rig.doc.BeginRun(ERunKind::CheckPass);
    rig.doc.m_strScript = strScript;
    rig.doc.m_nScriptSize = static_cast<std::uint32_t>(strScript.size());
    rig.doc.BeginScript();
    long nSteps = 0;
    rig.loop.RunUntil([&] { return ++nSteps > kMaxLoopSteps; }, 30min);
    Require(rig.doc.m_nState == Wait::Idle || nSteps > kMaxLoopSteps, "the check pass ends");
    RequireBoundedSteps(rig.doc);
    Require(rig.module.Flash().Log().empty(), "the check pass writes nothing");
}

// Then the installation, with the slots freed as loading the script frees them.
void RunInstallation(CRig& rig, const std::string& strScript)
{
    for (DataFile& file : rig.doc.m_files) {
        file.strName.clear();
        file.nSize = 0;
    }
    rig.doc.m_nSteps = 0;
    rig.StartInstallation(strScript);
    long nSteps = 0;
    rig.loop.RunUntil([&] { return rig.frame.m_bUpdateEnded || ++nSteps > kMaxLoopSteps; }, 6h);
    // An empty script starts nothing. A run cut short by the step budget is
    // long, not stuck, when within a few more steps it ends or waits for the
    // module again: the budget may run out between two waits.
    const bool bWaitsAgain = nSteps > kMaxLoopSteps && rig.RunUntil([&] {
        return rig.frame.m_bUpdateEnded || rig.doc.m_nState != Wait::Idle;
    }, 10s, 1000);
    Require(strScript.empty() || rig.frame.m_bUpdateEnded || bWaitsAgain, "the run ends");
    RequireBoundedSteps(rig.doc);

    const std::vector<SNamedRange>& ranges = rig.doc.m_ranges;
    std::vector<CFlashMemory::SRange> allowed;
    for (const SNamedRange& r : ranges) {
        const std::uint64_t nFirst = r.bWholeSectors ? r.FirstSector() * CFlashMemory::kSectorSize : r.nAddress;
        const std::uint64_t nEnd = r.bWholeSectors ? (r.LastSector() + 1) * CFlashMemory::kSectorSize
                                                   : r.nAddress + r.nLength;
        if (nFirst < CFlashMemory::kSize)
            allowed.push_back({static_cast<std::uint32_t>(nFirst),
                               static_cast<std::uint32_t>(std::min<std::uint64_t>(nEnd, CFlashMemory::kSize) - nFirst)});
    }
    const CFlashMemory flash = rig.module.Flash();
    Require(ProgramsOnlyInside(flash, allowed), "nothing is programmed outside the ranges the script names");

    // Lines that share a sector with no other: their bytes are written once,
    // and a completed installation leaves their image there.
    const auto alone = [&](const SNamedRange& r) {
        return std::none_of(ranges.begin(), ranges.end(), [&](const SNamedRange& other) {
            return &other != &r && other.FirstSector() <= r.LastSector() && r.FirstSector() <= other.LastSector();
        });
    };
    if (std::all_of(ranges.begin(), ranges.end(), alone))
        Require(!flash.FirstReprogrammed(), "no byte is programmed twice after its sector's erase");
    if (!rig.bCompleted)
        return;
    for (const SNamedRange& r : ranges) {
        if (alone(r) && r.nAddress + r.nLength <= CFlashMemory::kSize) {
            Require(flash.Holds(static_cast<std::uint32_t>(r.nAddress), r.data),
                    "a completed installation leaves each range holding its image");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string strScript(reinterpret_cast<const char*>(pData), nSize);
    CScratchDirectory scratch;
    CRig rig(SharedBuffers());
    RunCheckPass(rig, strScript);
    RunInstallation(rig, strScript);
    return 0;
}
