// Every request of an update answered wrongly in every way the module
// emulator can plan, from program start. Whatever goes wrong, the update
// either completes with the images in memory and every other byte as it was,
// or ends with the failure line; no byte is programmed twice after its
// sector's erase; Close stays possible and a second update completes.

#include "app_rig.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class EFault {
    NoReply,
    FailureText,
    SendAgain,
    WrongChecksum,
    WrongLength,
    OtherRequest,
    Duplicated,
    DuplicatedLater,
    JustInsideWait,
    JustOutsideWait,
    Unplug,
};

constexpr std::array kFaults{
    EFault::NoReply,      EFault::FailureText, EFault::SendAgain,       EFault::WrongChecksum,
    EFault::WrongLength,  EFault::OtherRequest, EFault::Duplicated,     EFault::DuplicatedLater,
    EFault::JustInsideWait, EFault::JustOutsideWait, EFault::Unplug,
};

constexpr const char* FaultName(EFault eFault)
{
    switch (eFault) {
    case EFault::NoReply: return "NoReply";
    case EFault::FailureText: return "FailureText";
    case EFault::SendAgain: return "SendAgain";
    case EFault::WrongChecksum: return "WrongChecksum";
    case EFault::WrongLength: return "WrongLength";
    case EFault::OtherRequest: return "OtherRequest";
    case EFault::Duplicated: return "Duplicated";
    case EFault::DuplicatedLater: return "DuplicatedLater";
    case EFault::JustInsideWait: return "JustInsideWait";
    case EFault::JustOutsideWait: return "JustOutsideWait";
    case EFault::Unplug: return "Unplug";
    }
    return "?";
}

// How the first update ends. NotApplicable: the module cannot go wrong that
// way for this request (02 and checksums exist only in some replies).
// Unconfirmed: completed, but the module did not confirm leaving update mode.
enum class EOutcome { NotApplicable, Completed, Unconfirmed, NoAnswer, Refused, ModuleError, ModeError, Interrupted };

const char* LineOf(EOutcome eOutcome)
{
    switch (eOutcome) {
    case EOutcome::Completed:
    case EOutcome::Unconfirmed: return "Completed.";
    case EOutcome::NoAnswer: return "Update failed: no answer from the module";
    case EOutcome::Refused: return "Update failed: Flash Busy";
    case EOutcome::ModuleError: return "Update failed: the module reported an error";
    case EOutcome::ModeError: return "Update failed: Mode Error";
    case EOutcome::Interrupted: return "Update failed: the MIDI connection was interrupted";
    case EOutcome::NotApplicable: break;
    }
    return "";
}

// One request of the installation: which occurrence of its kind (counted
// from program start, the check pass included), its wait, the request whose
// reply it gets when answered for another, and the outcome under each fault
// in the order of kFaults.
struct SRequestRow {
    const char* szName;
    ERequestKind eKind;
    unsigned nNth;
    int nWaitTicks;
    ERequestKind eOther;
    std::array<EOutcome, kFaults.size()> outcomes;
};

constexpr EOutcome NA = EOutcome::NotApplicable;
constexpr EOutcome Done = EOutcome::Completed;
constexpr EOutcome Unconf = EOutcome::Unconfirmed;
constexpr EOutcome Silent = EOutcome::NoAnswer;
constexpr EOutcome Refused = EOutcome::Refused;
constexpr EOutcome Error = EOutcome::ModuleError;
constexpr EOutcome Mode = EOutcome::ModeError;
constexpr EOutcome Cut = EOutcome::Interrupted;

// clang-format off
const SRequestRow kRequests[] = {
    //                                                              no reply  text     02      checksum length  other   twice   later   inside  outside unplug
    // The name is asked again on every tick, and the next request is answered.
    {"ModelName",     ERequestKind::ModelName,     2,  10,  ERequestKind::UpdateModeOn,
                                                                   {Done,    Done,    NA,     NA,      Done,   Done,   Done,   Done,   Done,   Done,   Cut}},
    // Its result byte is not examined: a refusal shows at the next request.
    {"UpdateModeOn",  ERequestKind::UpdateModeOn,  2,  10,  ERequestKind::UpdateModeOff,
                                                                   {Silent,  Mode,    Mode,   NA,      Done,   Silent, Done,   Done,   Done,   Silent, Cut}},
    {"SelectDevice",  ERequestKind::SelectDevice,  1,  10,  ERequestKind::SelectBlock,
                                                                   {Silent,  Refused, Error,  NA,      Error,  Silent, Done,   Done,   Done,   Silent, Cut}},
    {"SelectBlock",   ERequestKind::SelectBlock,   2,  10,  ERequestKind::SelectDevice,
                                                                   {Silent,  Refused, Error,  NA,      Error,  Silent, Done,   Done,   Done,   Silent, Cut}},
    // 02 asks for the packet again.
    {"Download",      ERequestKind::Download,      10, 10,  ERequestKind::SelectBlock,
                                                                   {Silent,  Refused, Done,   NA,      Error,  Silent, Done,   Done,   Done,   Silent, Cut}},
    {"WriteBlock",    ERequestKind::WriteBlock,    2,  127, ERequestKind::Download,
                                                                   {Silent,  Refused, Error,  NA,      Error,  Silent, Done,   Done,   Done,   Silent, Cut}},
    // A Write Block's success in reply to a Check Sum verifies nothing.
    {"CheckSum",      ERequestKind::CheckSum,      2,  10,  ERequestKind::WriteBlock,
                                                                   {Silent,  Refused, Error,  NA,      Error,  Silent, Done,   Done,   Done,   Silent, Cut}},
    // The installation's version read: its data is not examined.
    {"Upload",        ERequestKind::Upload,        3,  10,  ERequestKind::CheckSum,
                                                                   {Silent,  Silent,  NA,     Done,    Done,   Silent, Done,   Done,   Done,   Silent, Cut}},
    // Everything is written by then: a refusal or no answer leaves a note, not a failure.
    {"UpdateModeOff", ERequestKind::UpdateModeOff, 2,  10,  ERequestKind::UpdateModeOn,
                                                                   {Unconf,  Unconf,  Unconf, NA,      Unconf, Unconf, Done,   Done,   Done,   Unconf, Cut}},
};
// clang-format on

struct SCell {
    const SRequestRow* pRequest;
    EFault eFault;
    EOutcome eOutcome;
};

std::ostream& operator<<(std::ostream& out, const SCell& c)
{
    return out << c.pRequest->szName << " " << FaultName(c.eFault);
}

std::vector<SCell> Cells()
{
    std::vector<SCell> cells;
    for (const SRequestRow& row : kRequests) {
        for (std::size_t i = 0; i < kFaults.size(); ++i) {
            if (row.outcomes[i] != EOutcome::NotApplicable)
                cells.push_back({&row, kFaults[i], row.outcomes[i]});
        }
    }
    return cells;
}

// The reply leaves this much later than usual: it reaches the program 20 ms
// before or after its wait expires (the request and the reply each travel 2 ms).
unsigned LateBy(int nWaitTicks, int nMarginMs)
{
    return static_cast<unsigned>(nWaitTicks * 500 - 4 + nMarginMs);
}

SFaultPlan PlanOf(const SCell& c)
{
    const SRequestRow& r = *c.pRequest;
    const auto spoilt = [&r](EReplyFault eFault, unsigned nDelayMs = 0) {
        return SFaultPlan{.aSpoiltReply = {{.eKind = r.eKind, .nNth = r.nNth, .eFault = eFault, .eOther = r.eOther,
                                            .nDelayMs = nDelayMs}}};
    };
    switch (c.eFault) {
    case EFault::NoReply: return {.aNoReply = {{.eKind = r.eKind, .nNth = r.nNth}}};
    case EFault::FailureText: return {.aFailReply = {{.eKind = r.eKind, .nNth = r.nNth, .strText = "Flash Busy"}}};
    case EFault::SendAgain: return spoilt(EReplyFault::SendAgain);
    case EFault::WrongChecksum: return spoilt(EReplyFault::WrongChecksum);
    case EFault::WrongLength: return spoilt(EReplyFault::OneByteShort);
    case EFault::OtherRequest: return spoilt(EReplyFault::OtherRequest);
    // The copy arrives together with the reply, or while the program waits for the next one.
    case EFault::Duplicated: return spoilt(EReplyFault::Duplicated);
    case EFault::DuplicatedLater: return spoilt(EReplyFault::Duplicated, 12);
    case EFault::JustInsideWait:
        return {.aLateReply = {{.eKind = r.eKind, .nNth = r.nNth, .nDelayMs = LateBy(r.nWaitTicks, -20)}}};
    case EFault::JustOutsideWait:
        return {.aLateReply = {{.eKind = r.eKind, .nNth = r.nNth, .nDelayMs = LateBy(r.nWaitTicks, 20)}}};
    case EFault::Unplug: return {.unplugOn = SRequestRef{.eKind = r.eKind, .nNth = r.nNth}};
    }
    return {};
}

CBytes MemoryOf(const CModuleEmulator& module)
{
    const CFlashMemory flash = module.Flash();
    const auto content = flash.Content();
    return CBytes(content.begin(), content.end());
}

class FaultMatrix : public ::testing::TestWithParam<SCell> {};

TEST_P(FaultMatrix, TheUpdateCompletesOrSaysItFailedAndTheNextOneCompletes)
{
    const SCell& c = GetParam();
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {}, PlanOf(c));
    const CBytes expected = CAppRig::Updated(MemoryOf(module));
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());

    ASSERT_TRUE(rig.PressUpdateAndRun(5min));
    EXPECT_EQ(rig.form.astrLines[1], LineOf(c.eOutcome));
    const bool bNote = rig.form.astrLines[2].starts_with("The ZVK700 did not confirm leaving update mode");
    EXPECT_EQ(bNote, c.eOutcome == EOutcome::Unconfirmed) << rig.form.astrLines[2];
    if (c.eOutcome == EOutcome::Completed || c.eOutcome == EOutcome::Unconfirmed) {
        EXPECT_EQ(rig.Doc().LastRun().eEnd, ERunEnd::Completed);
        EXPECT_TRUE(module.Flash().DiffRanges(expected).empty());
    } else {
        EXPECT_NE(rig.Doc().LastRun().eEnd, ERunEnd::Completed);
    }
    EXPECT_EQ(module.Flash().FirstReprogrammed(), std::nullopt);
    EXPECT_TRUE(rig.form.bClose);
    EXPECT_TRUE(rig.form.bSystemClose);

    // A second update, with the module plugged in again if it was pulled.
    if (c.eFault == EFault::Unplug)
        rig.Replug(module);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.bUpdate; }, 30s));
    const std::size_t nViolations = module.Violations().size();
    ASSERT_TRUE(rig.PressUpdateAndRun());
    EXPECT_EQ(rig.form.astrLines[1], "Completed.");
    EXPECT_EQ(rig.form.astrLines[2], "") << "the note of the first update went with it";
    EXPECT_TRUE(module.Flash().DiffRanges(expected).empty());
    EXPECT_EQ(module.Flash().FirstReprogrammed(), std::nullopt);
    EXPECT_EQ(module.Violations().size(), nViolations);

    // Close ends the program.
    rig.loop.Post(Cmd::CloseButton);
    rig.loop.RunPending();
    EXPECT_TRUE(rig.window.m_bDestroyed);
    EXPECT_EQ(rig.loop.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRequestAndFault, FaultMatrix, ::testing::ValuesIn(Cells()),
                         [](const ::testing::TestParamInfo<SCell>& info) {
                             return std::string(info.param.pRequest->szName) + "_" + FaultName(info.param.eFault);
                         });

}  // namespace
