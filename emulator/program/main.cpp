// zvk-emulator: the ZVK700 module's update firmware on a real MIDI port.

#include "emulator/module_emulator.h"
#include "emulator/program/alsa_rawmidi_link.h"
#include "emulator/program/alsa_sequencer_link.h"
#include "emulator/program/emulator_options.h"
#include "emulator/program/event_fd.h"
#include "protocol/model_table.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drops alsa-lib's own diagnostics, so that a failed open shows up on stderr as this program's
// single line.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The callback keeps a reference to the descriptor, which therefore has to outlive the link. It
// may run on the receiving thread, and only signals; the main thread does the ending.
std::unique_ptr<CModuleLink> OpenLink(const SEmulatorOptions& options, const CEventFd& unplugged)
{
    const auto onUnplug = [&unplugged] { unplugged.Signal(); };
    if (options.eAttach == SEmulatorOptions::EAttach::RawMidi)
        return CAlsaRawMidiLink::Open(options.strRawMidi, options.pacing, onUnplug);
    // The option names take the updater's view: its input is the port the module sends from.
    // Without names both are empty, which asks for one duplex port.
    return CAlsaSequencerLink::Open(options.pacing, onUnplug,
                                    {.strSending = options.strInName, .strHearing = options.strOutName});
}

// Waits for SIGTERM, SIGINT or the module's unplugging; false if waiting failed.
bool WaitForEnd(const sigset_t& signals, const CEventFd& unplugged)
{
    const int nSignalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (nSignalFd < 0)
        return false;
    pollfd aFds[] = {{nSignalFd, POLLIN, 0}, {unplugged.Fd(), POLLIN, 0}};
    // Neither descriptor is read, only polled. A signal that came stays pending and blocked, so it
    // does not end the process before the report is written.
    while (poll(aFds, 2, -1) < 0 && errno == EINTR) {
    }
    close(nSignalFd);
    return true;
}

bool WriteMemory(const CModuleEmulator& module, const std::filesystem::path& file)
{
    // Held in a local so that the pointer and the size below come from one object that lives
    // through the write.
    const CFlashMemory flash = module.Flash();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(flash.Content().data()), static_cast<std::streamsize>(flash.Content().size()));
    return out.good();
}

// "Model Name 2, Update Mode On 2, Download 616, ...": the kinds received, in protocol order.
std::string RequestSummary(const CModuleEmulator& module)
{
    std::string strSummary;
    // The cast needs the request kinds to be numbered from 0 without gaps. Kinds that were never
    // received are left out.
    for (std::size_t i = 0; i < kRequestKindCount; ++i) {
        const auto eKind = static_cast<ERequestKind>(i);
        if (const unsigned nCount = module.RequestCount(eKind); nCount > 0)
            strSummary += (strSummary.empty() ? "" : ", ") + std::string(RequestKindName(eKind)) + " " +
                          std::to_string(nCount);
    }
    return strSummary.empty() ? "none" : strSummary;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string strError;
    const auto options = ParseEmulatorOptions(args, strError);
    if (!options) {
        std::fprintf(stderr, "zvk-emulator: %s\nTry 'zvk-emulator --help'.\n", strError.c_str());
        return 2;
    }
    if (options->bHelp) {
        std::fputs(kEmulatorUsage, stdout);
        return 0;
    }

    // Every thread started from here on leaves the two signals to the wait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // signalfd needs the signals blocked, or their default action would end the process without a
    // report. One that arrives before the wait stays pending and ends it at once.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    snd_lib_error_set_handler(&IgnoreAlsaError);

    // Locals are destroyed in reverse order, so the descriptor and the module, which the link's
    // threads use, outlive the link on each return path.
    const CEventFd unplugged;
    CModuleEmulator module(options->config, options->faults);
    std::unique_ptr<CModuleLink> pLink = OpenLink(*options, unplugged);
    if (!pLink || !unplugged.IsValid()) {
        std::fprintf(stderr, "zvk-emulator: cannot open %s\n",
                     options->eAttach == SEmulatorOptions::EAttach::RawMidi ? options->strRawMidi.c_str()
                                                                          : "the ALSA sequencer");
        return 1;
    }
    // Comes before Start, which may hand over messages at once: the raw MIDI link already reads on
    // this thread before its receiver exists.
    module.Attach(*pLink);
    if (!pLink->Start(module)) {
        std::fprintf(stderr, "zvk-emulator: cannot read %s\n", pLink->Where().c_str());
        return 1;
    }
    const SModel* pModel = FindModelByCode(options->config.strModelCode);
    std::printf("zvk-emulator: %s (%s, %s mode) ready %s\n", pModel ? std::string(pModel->strDisplay).c_str() : "module",
                options->config.strModelCode.c_str(),
                options->config.eMode == EModuleMode::Update ? "update" : "normal", pLink->Where().c_str());
    // Into a pipe stdout is fully buffered, and a program waiting for the ready line would not see
    // it.
    std::fflush(stdout);

    const bool bWaited = WaitForEnd(signals, unplugged);
    // Destroying the link joins its receiving thread, so no further request reaches the module
    // while its violations, counts and memory are read below.
    pLink.reset();

    const std::vector<std::string> astrViolations = module.Violations();
    for (const std::string& strViolation : astrViolations)
        std::fprintf(stderr, "zvk-emulator: violation: %s\n", strViolation.c_str());
    std::printf("zvk-emulator: requests: %s\n", RequestSummary(module).c_str());
    std::printf("zvk-emulator: stopped with %zu violations, %u checksum errors\n", astrViolations.size(),
                module.ChecksumErrorCount());
    std::fflush(stdout);
    if (!options->memoryFile.empty() && !WriteMemory(module, options->memoryFile)) {
        std::fprintf(stderr, "zvk-emulator: cannot write %s\n", options->memoryFile.c_str());
        return 1;
    }
    // Violations and checksum errors are reported but do not change the exit status.
    return bWaited ? 0 : 1;
}
