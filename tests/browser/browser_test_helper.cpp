// What the browser tests take from the native code, so that the page's tests
// judge by the same rules as the other tests:
//   memory FILE updated|factory   whether zvk-emulator's memory file holds the
//                                 module's memory after a whole update (or as
//                                 it started); prints "equal" or where it differs
//   largest-reply                 the messages for reading the largest reply
//                                 (a 0x8000-byte read), with what the module
//                                 answers, as JSON of hex strings

#include "module_memory.h"

#include "emulator/module_emulator.h"
#include "protocol/sysex_codec.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class CRecordingLink final : public CVirtualDeviceLink {
public:
    void Send(Bytes message, std::chrono::milliseconds) override { m_aSent.push_back(std::move(message)); }
    void Unplug() override {}
    std::vector<Bytes> m_aSent;
};

std::string Hex(const Bytes& bytes)
{
    std::string strHex;
    char szByte[3];
    for (const std::uint8_t nByte : bytes) {
        std::snprintf(szByte, sizeof szByte, "%02x", nByte);
        strHex += szByte;
    }
    return strHex;
}

int CompareMemory(const std::string& strFile, const std::string& strExpected)
{
    if (strExpected != "updated" && strExpected != "factory") {
        std::fprintf(stderr, "browser_test_helper: say updated or factory, not %s\n", strExpected.c_str());
        return 2;
    }
    const std::string strResult =
        DescribeDifference(ReadMemoryFile(strFile), strExpected == "updated" ? UpdatedMemory() : FactoryMemory());
    std::printf("%s\n", strResult.c_str());
    return strResult == "equal" ? 0 : 1;
}

// The module's answer to each request, in order, from an emulator as
// zvk-emulator starts.
int PrintLargestReply()
{
    CRecordingLink replies;
    CModuleEmulator module;
    module.Attach(replies);
    const Bytes modeOn = BuildUpdateModeOn(SEmulatorConfig{}.strKeyword);
    const Bytes upload = BuildUploadRequest(0x8000, CFlashMemory::kReadBase + 0x0B8000);
    module.OnMessage(modeOn);
    module.OnMessage(upload);
    if (replies.m_aSent.size() != 2)
        return 1;
    std::printf("{\"modeOn\": \"%s\", \"modeOnReply\": \"%s\", \"upload\": \"%s\", \"uploadReply\": \"%s\"}\n",
                Hex(modeOn).c_str(), Hex(replies.m_aSent[0]).c_str(), Hex(upload).c_str(),
                Hex(replies.m_aSent[1]).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "memory")
        return CompareMemory(args[1], args[2]);
    if (args.size() == 1 && args[0] == "largest-reply")
        return PrintLargestReply();
    std::fprintf(stderr, "usage: browser_test_helper memory FILE updated|factory | largest-reply\n");
    return 2;
}
