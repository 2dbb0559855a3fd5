#pragma once

// The SysEx messages of the update protocol: field encodings, checksums,
// every request and reply byte for byte, and recognition of received
// messages. Pure functions: no state of the update in progress.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using CBytes = std::vector<std::uint8_t>;

// The fixed header of every update-protocol request.
inline constexpr std::array<std::uint8_t, 5> kUpdateHeader{0xF0, 0x43, 0x50, 0x03, 0x00};

// Largest data count of one Download packet, and the keyword limit of the
// Update Mode On message (it is built in a 52-byte buffer).
inline constexpr std::size_t kMaxPacketData = 2450;
inline constexpr std::size_t kMaxKeywordLength = 44;

// ---- Field encodings ------------------------------------------------------

// 8 uppercase hexadecimal ASCII digits, most significant first.
std::string AppendHex8(std::uint32_t nValue, std::string strText = {});
// The low 16 bits as 4 uppercase hexadecimal ASCII digits.
std::string AppendHex4(std::uint32_t nValue, std::string strText = {});
// 8 bytes of one 4-bit digit each, most significant first.
void AppendNibble8(std::uint32_t nValue, CBytes& out);

// Reverse of the encodings; nothing when a byte is not a valid digit.
std::optional<std::uint32_t> ParseHex8(std::span<const std::uint8_t> field);
std::optional<std::uint32_t> ParseHex4(std::span<const std::uint8_t> field);
std::optional<std::uint32_t> ParseNibble8(std::span<const std::uint8_t> field);

// ---- Packed data ----------------------------------------------------------

// Where the bytes of a Download come from.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    // The next bytes, at most nMax of them, where the source keeps them;
    // fewer only when the source has run dry.
    virtual std::span<const std::uint8_t> Take(std::size_t nMax) = 0;
};

// A source over a span, for tests and the module emulator.
class CSpanByteSource final : public CByteSource {
public:
    explicit CSpanByteSource(std::span<const std::uint8_t> data) : m_data(data) {}
    std::span<const std::uint8_t> Take(std::size_t nMax) override;

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_nPos = 0;
};

// Appends up to n bytes of the source in 7-bit groups (one header byte, then
// the low 7 bits of up to 7 data bytes). Stops early when the source runs
// dry. Returns the number of data bytes taken.
std::size_t PackData(CByteSource& source, std::size_t n, CBytes& out);

// Number of bytes that n data bytes occupy packed: n + ceil(n / 7).
constexpr std::size_t PackedLength(std::size_t n) { return n + (n + 6) / 7; }

// Checksum byte over the given bytes: the low 7 bits of sum + checksum are 0.
std::uint8_t SevenBitChecksum(std::span<const std::uint8_t> bytes);

// Plain 32-bit sum of data bytes; Check Sum requests carry its low 16 bits.
std::uint32_t DataSum(std::span<const std::uint8_t> data);

// ---- Requests sent by the updater ------------------------------------------

CBytes BuildUpdateModeOn(std::string_view strKeyword);  // keyword at most 44 characters
CBytes BuildUpdateModeOff();
CBytes BuildModelNameRequest();
CBytes BuildSelectDevice(std::uint8_t nDevice);  // device 0..127
CBytes BuildSelectBlock(std::uint32_t nAddress, std::uint32_t nLength);
CBytes BuildUploadRequest(std::uint32_t nLength, std::uint32_t nAbsoluteAddress);
CBytes BuildWriteBlock();
CBytes BuildCheckSum(std::uint32_t nAddress, std::uint32_t nLength, std::uint32_t nSum);
CBytes BuildUpBaudrate();
CBytes BuildBaudrateReset();
CBytes BuildIdentityRequest();

// Builds a Download into out (cleared first): count field nCount, offset
// field nOffset, up to nCount data bytes from the source, checksum, F7.
// Returns the number of data bytes taken.
std::size_t BuildDownload(std::uint32_t nCount, std::uint32_t nOffset, CByteSource& source, CBytes& out);

// ---- Replies (the module's side, used by the emulator and tests) -----------

// F0 43 50 03 00 <group> <op + 0x40> <result> <text...> F7.
CBytes BuildResultReply(std::uint8_t nGroup, std::uint8_t nOperation, std::uint8_t nResult,
                        std::string_view strText = {});
// Model Name reply: 00 42 followed by the model code.
CBytes BuildModelNameReply(std::string_view strModelCode);
// Upload data reply (03 41): packed data, checksum over the data bytes as
// sent (7 bits each), F7. An empty payload is F7 alone.
CBytes BuildUploadReply(std::span<const std::uint8_t> data);
// Universal Identity Reply with the four identity bytes (bytes 6-9).
CBytes BuildIdentityReply(const std::array<std::uint8_t, 4>& identity);
// Memory Dump Data: two nibble-8 addresses, then each byte as two nibbles.
CBytes BuildMemoryDump(std::uint32_t nFirst, std::uint32_t nSecond, std::span<const std::uint8_t> data);

// A Download request taken apart, with its checksum checked.
struct SDownload {
    std::uint32_t nCount = 0;
    std::uint32_t nOffset = 0;
    CBytes data;
    bool bChecksumOk = false;
};
// Nothing when the message is not a well-formed Download.
std::optional<SDownload> ParseDownload(std::span<const std::uint8_t> message);

// ---- Received messages ------------------------------------------------------

// Decodes the packed data of an 03 41 reply into dest. A payload other than
// F7 alone ends in its checksum. Returns the number of data bytes, or nothing
// when the checksum fails, the message ends in an illegal position or dest is
// too small.
std::optional<std::size_t> UnpackReplyData(std::span<const std::uint8_t> message, std::span<std::uint8_t> dest);

enum class EMessageKind {
    Ignored,        // matches no rule
    UpdateReply,    // F0 43 5n 03 ...: bytes 5 and 6 name the reply
    MemoryDump,     // F0 43 73 01 12 ...
    IdentityReply,  // F0 7E 7F 06 02 43 ...
};
EMessageKind ClassifyMessage(std::span<const std::uint8_t> message);

// The command an update-protocol reply is routed to by its bytes 5 and 6;
// 0 for a pair not in the reply table.
std::uint32_t ReplyCommand(std::uint8_t nGroup, std::uint8_t nOperation);

// The error text of a failed result reply: bytes 8 up to the F7.
std::string ResultText(std::span<const std::uint8_t> message);

// Model code of a Model Name reply: bytes 7 up to the first F7, at most 104.
std::string ModelNameOf(std::span<const std::uint8_t> message);

// Identity bytes 6-9 of an Identity Reply.
std::array<std::uint8_t, 4> IdentityOf(std::span<const std::uint8_t> message);

// A Memory Dump Data message taken apart: the two address fields and the data
// bytes formed from nibble pairs (a single nibble left before the F7 is dropped).
struct SMemoryDump {
    std::uint32_t nFirst = 0;
    std::uint32_t nSecond = 0;
    CBytes data;
};
std::optional<SMemoryDump> ParseMemoryDump(std::span<const std::uint8_t> message);
