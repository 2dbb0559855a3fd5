// The module emulator's request reader, as zvk-emulator runs it on a real
// port: arbitrary bytes cut into messages as its MIDI links cut them, each
// handed to the module. Whatever arrives, every reply is one well-formed
// SysEx message.
//
// Input: one byte choosing the module's mode, then the bytes.

#include "emulator/module_emulator.h"
#include "protocol/sysex_assembler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The links' message buffer.
constexpr std::size_t kMessageCapacity = 65536;

void Require(bool bHolds, const char* szWhat)
{
    if (bHolds)
        return;
    std::fprintf(stderr, "property broken: %s\n", szWhat);
    std::abort();
}

// Checks each reply as it leaves.
class CCheckingLink final : public CVirtualDeviceLink {
public:
    void Send(std::vector<std::uint8_t> message, std::chrono::milliseconds) override
    {
        const bool bFramed = message.size() >= 2 && message.front() == 0xF0 && message.back() == 0xF7;
        Require(bFramed && std::all_of(message.begin() + 1, message.end() - 1, [](std::uint8_t b) { return b < 0x80; }),
                "a reply is one SysEx message of data bytes");
    }
    void Unplug() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    if (nSize == 0)
        return 0;
    CModuleEmulator module({.eMode = (pData[0] & 1) ? EModuleMode::Normal : EModuleMode::Update});
    CCheckingLink link;
    module.Attach(link);
    const auto pBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(kMessageCapacity);
    CSysExAssembler assembler(std::span(pBuffer.get(), kMessageCapacity));
    for (std::size_t i = 1; i < nSize; ++i) {
        if (const auto message = assembler.Push(pData[i]))
            module.OnMessage(*message);
    }
    return 0;
}
