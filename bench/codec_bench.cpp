// The SysEx field encodings, in bytes of data per second, beside memcpy of
// the same number of bytes: 7-bit packing of a Download packet, unpacking of
// an Upload reply, the hex-8 and hex-4 fields and the two checksums.

#include "protocol/sysex_codec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Data with bit 7 set in every other byte, as an image has.
CBytes Data(std::size_t n)
{
    CBytes data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 3));
    return data;
}

void Memcpy(benchmark::State& state)
{
    const CBytes data = Data(static_cast<std::size_t>(state.range(0)));
    CBytes copy(data.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), data.data(), data.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// One Download's data, as the engine packs it.
void PackDownload(benchmark::State& state)
{
    const CBytes data = Data(static_cast<std::size_t>(state.range(0)));
    CBytes message;
    message.reserve(2 * data.size() + 32);
    for (auto _ : state) {
        CSpanByteSource source(data);
        BuildDownload(static_cast<std::uint32_t>(data.size()), 0x1000, source, message);
        benchmark::DoNotOptimize(message.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The program image cut into its Downloads, as an update sends it.
void PackImage(benchmark::State& state)
{
    const CBytes image = Data(static_cast<std::size_t>(state.range(0)));
    CBytes message;
    for (auto _ : state) {
        CSpanByteSource source(image);
        for (std::size_t nOffset = 0; nOffset < image.size(); nOffset += kMaxPacketData) {
            const auto nCount = static_cast<std::uint32_t>(std::min(kMaxPacketData, image.size() - nOffset));
            BuildDownload(nCount, static_cast<std::uint32_t>(nOffset), source, message);
            benchmark::DoNotOptimize(message.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

// An Upload reply of a fill chunk or an upload chunk, decoded.
void UnpackUpload(benchmark::State& state)
{
    const CBytes data = Data(static_cast<std::size_t>(state.range(0)));
    const CBytes reply = BuildUploadReply(data);
    CBytes dest(data.size());
    for (auto _ : state) {
        const auto n = UnpackReplyData(reply, dest);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void Hex8Field(benchmark::State& state)
{
    std::uint32_t nValue = 0x0009FFE6;
    for (auto _ : state) {
        const std::string strField = AppendHex8(nValue++);
        benchmark::DoNotOptimize(strField.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 8));
}

void Hex4Field(benchmark::State& state)
{
    std::uint32_t nValue = 0x0012;
    for (auto _ : state) {
        const std::string strField = AppendHex4(nValue++);
        benchmark::DoNotOptimize(strField.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 4));
}

void ParseHex8Field(benchmark::State& state)
{
    const CBytes field{'0', '2', '0', 'B', 'F', 'F', 'E', '6'};
    for (auto _ : state) {
        benchmark::DoNotOptimize(field.data());
        const auto nValue = ParseHex8(field);
        benchmark::DoNotOptimize(nValue);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 8));
}

void DownloadChecksum(benchmark::State& state)
{
    const CBytes data = Data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(SevenBitChecksum(data));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void SegmentSum(benchmark::State& state)
{
    const CBytes data = Data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(DataSum(data));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// A Download packet, an upload chunk, a segment, a fill chunk, the program
// image, a hex-8 and a hex-4 field.
BENCHMARK(Memcpy)->Arg(2450)->Arg(2048)->Arg(0x4000)->Arg(0x8000)->Arg(655360)->Arg(8)->Arg(4);
BENCHMARK(PackDownload)->Arg(2450);
BENCHMARK(PackImage)->Arg(655360);
BENCHMARK(UnpackUpload)->Arg(2048)->Arg(0x8000);
BENCHMARK(Hex8Field);
BENCHMARK(Hex4Field);
BENCHMARK(ParseHex8Field);
BENCHMARK(DownloadChecksum)->Arg(2450);
BENCHMARK(SegmentSum)->Arg(0x4000);

}  // namespace

BENCHMARK_MAIN();
