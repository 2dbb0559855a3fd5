// Bytes arriving on the input port in every wait state of an update. A real
// run against the module drives the engine to the state; then arbitrary
// chunks arrive through the input driver, the message assembly and the reply
// router, among the module's own replies. Whatever arrives, the run ends; a
// run that completes leaves the sector it wrote as the script says and
// touches no other; no byte is programmed twice; the check pass writes
// nothing.
//
// Input: one byte choosing the wait state, then the chunks (their lengths
// and delays are taken from the end of the input).

#include "fuzz_rig.h"
#include "run_starting_doc.h"
#include "scratch_directory.h"

#include "engine/wait_states.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>

namespace {

// Reaches every wait state of an installation but those of the fills, and
// writes 3000 bytes into one sector.
const std::string kSessionScript =
    "KEYWORD,\"#3562 QED-BP\"\r\n"
    "SET_UPDATE_MODE_ON\r\n"
    "UP_BAUDRATE\r\n"
    "OPEN_DATA_FILE,2,ZVK-SB_prg.ux\r\n"
    "SET_UPDATE_DEVICE,0,\"Main\"\r\n"
    "IF\r\n"
    "AREA_CHECK,2,0009FFE6,020BFFE6,12\r\n"
    "UPDATE_BLOCK,00060000,00000BB8,2,0\r\n"
    "ENDIF\r\n"
    "AREA_UPLOAD,00060000,00000100,upload.bin\r\n"
    "RESET_BAUDRATE\r\n"
    "SET_UPDATE_MODE_OFF\r\n";

// Ranges that leave both ends of a sector to fills, each end read back,
// checked and written back around the range: a byte at either end, the
// common case; or a head of two chunks and a byte of tail, for the steps of
// a fill read or written back in more than one chunk. A line with fills
// moves all 128 KiB of its sector, and each byte read back costs more than
// one written: the long fill is used only where it is needed.
std::string FillScript(const char* szLine)
{
    return std::string("KEYWORD,\"#3562 QED-BP\"\r\n"
                       "SET_UPDATE_MODE_ON\r\n"
                       "OPEN_DATA_FILE,2,ZVK-SB_prg.ux\r\n"
                       "SET_UPDATE_DEVICE,0,\"Main\"\r\n") +
           szLine + "\r\nSET_UPDATE_MODE_OFF\r\n";
}

constexpr std::uint32_t kSessionSector = 0x60000;
constexpr std::uint32_t kSessionLength = 0xBB8;
constexpr std::uint32_t kFillSector = 0x80000;

// The line writes the image from nImageStart on at nAddress, up to the last
// byte of the sector.
struct SFill {
    const char* szLine;
    std::uint32_t nAddress;
    std::uint32_t nImageStart;
};
constexpr SFill kShortFill{"UPDATE_DEVICE,00080001,00008000,2,80002", 0x80001, 0x80002};
constexpr SFill kLongFill{"UPDATE_DEVICE,00088001,00008000,2,88002", 0x88001, 0x88002};

enum class EStart { Probe, Session, Fill, LongFill };

// The engine waits in nState for the reply to the n-th request of a kind
// (counted by the module from its start).
struct SStop {
    EStart eStart;
    ERequestKind eKind;
    unsigned nNth;
    std::int32_t nState;
};

constexpr std::array kStops{
    SStop{EStart::Probe, ERequestKind::ModelName, 1, Wait::ModelName},
    SStop{EStart::Probe, ERequestKind::UpdateModeOn, 1, Wait::CheckPassModeOn},
    SStop{EStart::Probe, ERequestKind::Upload, 1, Wait::CheckPassUpload},
    SStop{EStart::Probe, ERequestKind::Upload, 2, Wait::CheckPassUpload},
    SStop{EStart::Session, ERequestKind::UpdateModeOn, 1, Wait::UpdateModeOn},
    SStop{EStart::Session, ERequestKind::UpBaudrate, 1, Wait::UpBaudrate},
    SStop{EStart::Session, ERequestKind::SelectDevice, 1, Wait::SelectDevice},
    SStop{EStart::Session, ERequestKind::Upload, 1, Wait::Upload},
    SStop{EStart::Session, ERequestKind::SelectBlock, 1, Wait::SelectBlock},
    SStop{EStart::Session, ERequestKind::Download, 1, Wait::Download},
    SStop{EStart::Session, ERequestKind::Download, 2, Wait::Download},
    SStop{EStart::Session, ERequestKind::WriteBlock, 1, Wait::WriteBlock},
    SStop{EStart::Session, ERequestKind::CheckSum, 1, Wait::CheckSum},
    SStop{EStart::Session, ERequestKind::Upload, 2, Wait::Upload},
    SStop{EStart::Session, ERequestKind::CheckSum, 2, Wait::CheckSum},
    SStop{EStart::Session, ERequestKind::BaudrateReset, 1, Wait::BaudrateReset},
    SStop{EStart::Session, ERequestKind::UpdateModeOff, 1, Wait::UpdateModeOff},
    SStop{EStart::Fill, ERequestKind::Upload, 1, Wait::Upload},
    SStop{EStart::Fill, ERequestKind::CheckSum, 1, Wait::CheckSum},
    SStop{EStart::LongFill, ERequestKind::Upload, 2, Wait::Upload},
    SStop{EStart::Fill, ERequestKind::SelectBlock, 1, Wait::SelectBlock},
    SStop{EStart::LongFill, ERequestKind::Download, 3, Wait::Download},
    SStop{EStart::Fill, ERequestKind::WriteBlock, 1, Wait::WriteBlock},
    SStop{EStart::Fill, ERequestKind::CheckSum, 3, Wait::CheckSum},
    SStop{EStart::Fill, ERequestKind::SelectBlock, 2, Wait::SelectBlock},
    SStop{EStart::Fill, ERequestKind::CheckSum, 4, Wait::CheckSum},
    SStop{EStart::Fill, ERequestKind::Upload, 2, Wait::Upload},
    SStop{EStart::Fill, ERequestKind::SelectBlock, 6, Wait::SelectBlock},
    SStop{EStart::Fill, ERequestKind::CheckSum, 8, Wait::CheckSum},
    SStop{EStart::LongFill, ERequestKind::SelectBlock, 2, Wait::SelectBlock},
};

const SFill& FillOf(EStart eStart)
{
    return eStart == EStart::LongFill ? kLongFill : kShortFill;
}

// What the sector a completed installation wrote must hold.
CBytes WrittenSector(EStart eStart)
{
    CBytes expected(CFlashMemory::kSectorSize);
    if (eStart == EStart::Session) {
        // Written without fills: the rest of the sector stays erased.
        std::fill(expected.begin(), expected.end(), 0xFF);
        const auto image = Image(170).first(kSessionLength);
        std::copy(image.begin(), image.end(), expected.begin());
    } else {
        for (std::uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = CFlashMemory::InitialByte(kFillSector + i);
        const SFill& fill = FillOf(eStart);
        const auto image = Image(170).subspan(fill.nImageStart);
        std::copy(image.begin(), image.end(), expected.begin() + (fill.nAddress - kFillSector));
    }
    return expected;
}

bool SectorAsWritten(const CFlashMemory& flash, EStart eStart)
{
    static const CBytes session = WrittenSector(EStart::Session);
    static const CBytes shortFill = WrittenSector(EStart::Fill);
    static const CBytes longFill = WrittenSector(EStart::LongFill);
    if (eStart == EStart::Session)
        return flash.Holds(kSessionSector, session);
    return flash.Holds(kFillSector, eStart == EStart::LongFill ? longFill : shortFill);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    if (nSize == 0)
        return 0;
    const SStop& stop = kStops[pData[0] % kStops.size()];
    CScratchDirectory scratch;
    CFuzzRig<CRunStartingDoc> rig(SharedBuffers());

    if (stop.eStart == EStart::Probe)
        rig.StartProbe();
    else if (stop.eStart == EStart::Session)
        rig.StartInstallation(kSessionScript);
    else
        rig.StartInstallation(FillScript(FillOf(stop.eStart).szLine));
    const bool bReached = rig.RunUntil(
        [&] { return rig.module.RequestCount(stop.eKind) == stop.nNth && rig.doc.m_nState == stop.nState; }, 10min,
        1'000'000);
    Require(bReached, "the run reaches the wait state");

    FuzzedDataProvider input(pData + 1, nSize - 1);
    std::chrono::milliseconds at{0};
    while (input.remaining_bytes() > 0) {
        at += std::chrono::milliseconds(input.ConsumeIntegralInRange<int>(0, 40));
        rig.port.Send(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(1, 512)), at);
    }

    const auto ended = [&] {
        if (stop.eStart == EStart::Probe)
            return rig.doc.LastRun().Ended();
        return rig.frame.m_bUpdateEnded;
    };
    Require(rig.RunUntil(ended, 15min, 2'000'000), "the run ends");

    const CFlashMemory flash = rig.module.Flash();
    Require(!flash.FirstReprogrammed(), "no byte is programmed twice after its sector's erase");
    if (stop.eStart == EStart::Probe) {
        Require(flash.Log().empty(), "the check pass writes nothing");
        return 0;
    }
    const std::array<CFlashMemory::SRange, 1> written{
        stop.eStart == EStart::Session ? CFlashMemory::SRange{kSessionSector, kSessionLength}
                                       : CFlashMemory::SRange{kFillSector, CFlashMemory::kSectorSize}};
    Require(ProgramsOnlyInside(flash, written), "nothing is programmed outside the script's range and its fills");
    if (rig.bCompleted)
        Require(SectorAsWritten(flash, stop.eStart), "a completed run leaves its sector as the script says");
    return 0;
}
