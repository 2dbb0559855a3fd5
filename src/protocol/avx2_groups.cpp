#include "protocol/avx2_groups.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace Avx2Groups {

namespace {

constexpr std::size_t kQuadData = 28;
constexpr std::size_t kQuadPacked = 32;
// Both kernels touch two bytes beyond their four groups.
constexpr std::size_t kMinLeft = kQuadData + 2;

__attribute__((target("avx2"))) std::uint32_t Total(__m256i sums)
{
    const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si64(both) + _mm_extract_epi64(both, 1));
}

}  // namespace

bool Available()
{
    static const bool bAvailable = __builtin_cpu_supports("avx2");
    return bAvailable;
}

__attribute__((target("avx2"))) std::uint32_t Pack(const std::uint8_t*& pIn, std::size_t& nLeft, std::uint8_t*& pOut)
{
    // Each 128-bit lane holds two groups' 14 bytes. Spread puts them behind
    // a header place each; Reverse turns each group's bytes around, so that
    // the sign mask of a group's eight bytes is its header.
    const __m256i kSpread = _mm256_setr_epi8(-1, 0, 1, 2, 3, 4, 5, 6, -1, 7, 8, 9, 10, 11, 12, 13,  //
                                             -1, 0, 1, 2, 3, 4, 5, 6, -1, 7, 8, 9, 10, 11, 12, 13);
    const __m256i kReverse = _mm256_setr_epi8(6, 5, 4, 3, 2, 1, 0, -1, 13, 12, 11, 10, 9, 8, 7, -1,  //
                                              6, 5, 4, 3, 2, 1, 0, -1, 13, 12, 11, 10, 9, 8, 7, -1);
    // With the mask in every 32-bit lane: its bytes 0 and 1 head the low
    // lane's groups, bytes 2 and 3 the high lane's.
    const __m256i kHeaders = _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1,  //
                                              2, -1, -1, -1, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1);
    const __m256i k7F = _mm256_set1_epi8(0x7F);
    __m256i sums = _mm256_setzero_si256();
    for (; nLeft >= kMinLeft; nLeft -= kQuadData, pIn += kQuadData, pOut += kQuadPacked) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + kQuadData / 2));
        const __m256i raw = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const int nMask = _mm256_movemask_epi8(_mm256_shuffle_epi8(raw, kReverse));
        const __m256i headers = _mm256_shuffle_epi8(_mm256_set1_epi32(nMask), kHeaders);
        const __m256i packed = _mm256_or_si256(_mm256_and_si256(_mm256_shuffle_epi8(raw, kSpread), k7F), headers);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut), packed);
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(packed, _mm256_setzero_si256()));
    }
    return Total(sums);
}

__attribute__((target("avx2"))) std::uint32_t Unpack(const std::uint8_t*& pIn, std::size_t& nLeft,
                                                      std::uint8_t*& pOut)
{
    const __m256i kNoHeaders = _mm256_set1_epi64x(static_cast<long long>(0xFFFFFFFFFFFFFF00ull));
    // Each group's header in all its eight places, then the header bit of
    // each data byte: bit 6 for the first, bit 0 for the seventh.
    const __m256i kHeaderEverywhere = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8,  //
                                                       0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    const __m256i kBitOfByte = _mm256_set1_epi64x(0x0102040810204000ll);
    // The data bytes of each lane's two groups, closed up.
    const __m256i kCompact = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, -1, -1,  //
                                              1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, -1, -1);
    const __m256i k80 = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i sums = _mm256_setzero_si256();
    for (; nLeft >= kMinLeft; nLeft -= kQuadData, pIn += kQuadPacked, pOut += kQuadData) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pIn));
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(_mm256_and_si256(raw, kNoHeaders), _mm256_setzero_si256()));
        const __m256i bits = _mm256_and_si256(_mm256_shuffle_epi8(raw, kHeaderEverywhere), kBitOfByte);
        const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(bits, kBitOfByte), k80);
        const __m256i data = _mm256_shuffle_epi8(_mm256_or_si256(raw, high), kCompact);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm256_castsi256_si128(data));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + kQuadData / 2), _mm256_extracti128_si256(data, 1));
    }
    return Total(sums);
}

}  // namespace Avx2Groups

#else

namespace Avx2Groups {

bool Available() { return false; }

std::uint32_t Pack(const std::uint8_t*&, std::size_t&, std::uint8_t*&) { return 0; }

std::uint32_t Unpack(const std::uint8_t*&, std::size_t&, std::uint8_t*&) { return 0; }

}  // namespace Avx2Groups

#endif
