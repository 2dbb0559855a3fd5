/*
 * Judges a run by the flash's event log, and ends the process with abort when a property fails,
 * which the fuzzer records as a crash.
 */
#include "fuzz_rig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

bool ProgramsOnlyInside(const CFlashMemory& flash, std::span<const CFlashMemory::SRange> ranges)
{
    return std::all_of(flash.Log().begin(), flash.Log().end(), [&](const CFlashMemory::SEvent& event) {
        if (event.eOperation != CFlashMemory::EOperation::Program)
            return true;
        // Summed in 64 bits: in 32, 0xFFFFFFFF plus 2 would wrap to 1 and could pass as inside.
        const std::uint64_t nEnd = std::uint64_t{event.nAddress} + event.nLength;
        return std::any_of(ranges.begin(), ranges.end(), [&](const CFlashMemory::SRange& range) {
            return event.nAddress >= range.nAddress && nEnd <= std::uint64_t{range.nAddress} + range.nLength;
        });
    });
}

void Require(bool bHolds, const char* szWhat)
{
    if (bHolds)
        return;
    std::fprintf(stderr, "property broken: %s\n", szWhat);
    std::abort();
}
