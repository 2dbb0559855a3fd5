#include "largest_reply_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Run under Wine by the ALSA tests in the virtual machine of tests/vm, which
// start zvk-emulator behind the sequencer port ZVK_MODULE_PORT names.
TEST(WinMMLargestReply, FromAModuleOnARealSequencerItArrivesWhole)
{
    const char* pszPort = std::getenv("ZVK_MODULE_PORT");
    if (!pszPort)
        GTEST_SKIP() << "needs a module behind a real port: run by tests/vm/run_alsa_tests.sh";
    CLargestReplyCheck().ExpectWhole([&](const std::string& strName) { return strName == pszPort; });
}
