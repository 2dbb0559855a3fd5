// Writes a stand-in memory image: pseudo-random payload followed by the
// 26-byte version stamp the engine reads. Same arguments, same bytes, on
// every machine.
//
// Usage: make_image <output file> <size in bytes> <seed>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

// Version digits, build date and time (15 characters) and 8 trailing bytes.
constexpr std::string_view kStamp = "130" "2026/11/02 0930" "ZVK700UP";
static_assert(kStamp.size() == 26);

// xorshift32: fixed and fully specified, unlike the std:: distributions.
std::uint32_t NextRandom(std::uint32_t& nState)
{
    nState ^= nState << 13;
    nState ^= nState >> 17;
    nState ^= nState << 5;
    return nState;
}

template <typename T>
bool ParseNumber(std::string_view strText, T& nValue)
{
    const char* pEnd = strText.data() + strText.size();
    auto [pStop, error] = std::from_chars(strText.data(), pEnd, nValue);
    return error == std::errc{} && pStop == pEnd;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t nSize = 0;
    std::uint32_t nSeed = 0;
    if (argc != 4 || !ParseNumber(argv[2], nSize) || !ParseNumber(argv[3], nSeed)
        || nSize < kStamp.size() || nSeed == 0) {
        std::fputs("usage: make_image <output file> <size >= 26> <seed != 0>\n", stderr);
        return 2;
    }

    std::vector<char> aImage(nSize);
    const std::size_t nPayload = nSize - kStamp.size();
    std::uint32_t nState = nSeed;
    for (std::size_t i = 0; i < nPayload; ++i)
        aImage[i] = static_cast<char>(NextRandom(nState) >> 24);
    kStamp.copy(aImage.data() + nPayload, kStamp.size());

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(aImage.data(), static_cast<std::streamsize>(aImage.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_image: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
