#pragma once

#include "ui/port_pairing.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CMidiInputConnection;
class CMidiOutputConnection;
class CMidiPortBackend;

// Finds which input belongs to which output when the names do not tell:
// listens on every one of the inputs at once while it asks the module its
// model, and who it is, through each output in turn. The input where an
// answer arrives, with the output that was asked, is the pair. One question
// per output, however many inputs there are. Only the module's answers count,
// never an echo of the questions (a thru port or a loopback sends those
// back), and a wrong pair is merely silent later.
//
// Lives on the user-interface thread; answers are noted on the backend's.
class CPairDiscovery {
public:
    // How long each output's question may go unanswered, at first.
    static constexpr std::chrono::milliseconds kAnswerWait{400};

    enum class EState { Asking, Answered, Silent };

    // Opens the inputs at once; one that cannot be opened is not listened to.
    CPairDiscovery(CMidiPortBackend& backend, std::vector<int> aInputs, std::vector<int> aOutputs,
                   std::chrono::milliseconds answerWait = kAnswerWait);
    CPairDiscovery(const CPairDiscovery&) = delete;
    CPairDiscovery& operator=(const CPairDiscovery&) = delete;
    ~CPairDiscovery();

    // Moves on at the given moment: asks through the next output once the
    // last one's wait is over. Answered once an answer arrived (the pair is
    // then in Pair()); Silent once every output was asked in vain.
    EState Step(std::chrono::milliseconds now);
    std::optional<SPortPair> Pair() const;

private:
    struct SAnswers {
        std::mutex mutex;
        // The output asked last; answers are put down to it.
        std::optional<int> nAskedOut;
        std::optional<SPortPair> pair;
    };

    CMidiPortBackend& m_backend;
    const std::vector<int> m_aOutputs;
    const std::chrono::milliseconds m_answerWait;
    std::size_t m_nNextOut = 0;
    std::chrono::milliseconds m_askedAt{};
    // Shared with the input callbacks, which run on the backend's thread.
    std::shared_ptr<SAnswers> m_pAnswers;
    std::unique_ptr<CMidiOutputConnection> m_pOutput;
    std::vector<std::unique_ptr<CMidiInputConnection>> m_apInputs;
};
