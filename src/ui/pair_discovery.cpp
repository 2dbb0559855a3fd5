/*
 * Searches for the input and output that reach the module by asking and listening. The constructor
 * opens the inputs, whose callbacks cut the bytes into messages, and each Step either waits or
 * puts the questions to the next output that opens. The two threads meet in the shared answers,
 * under their mutex: Step notes the output being asked, and the first module answer is recorded
 * with it.
 */
#include "ui/pair_discovery.h"

#include "engine/commands.h"
#include "midi/port_backend.h"
#include "protocol/sysex_assembler.h"
#include "protocol/sysex_codec.h"

#include <array>

namespace {

// The model's name or its identity: what the module says to the questions.
bool IsModuleAnswer(std::span<const std::uint8_t> message)
{
    switch (ClassifyMessage(message)) {
    case EMessageKind::IdentityReply:
        return true;
    case EMessageKind::UpdateReply:
        return ReplyCommand(message[5], message[6]) == Cmd::ModelNameReply;
    default:
        return false;
    }
}

// Cuts one input's bytes into messages; both answers are short.
class CAnswerReader {
public:
    std::optional<std::span<const std::uint8_t>> Push(std::uint8_t b) { return m_assembler.Push(b); }

private:
    std::array<std::uint8_t, 256> m_abBuffer{};
    CSysExAssembler m_assembler{m_abBuffer};
};

}  // namespace

CPairDiscovery::CPairDiscovery(CMidiPortBackend& backend, std::vector<int> aInputs, std::vector<int> aOutputs,
                               std::chrono::milliseconds answerWait)
    : m_backend(backend),
      m_aOutputs(std::move(aOutputs)),
      m_answerWait(answerWait),
      m_pAnswers(std::make_shared<SAnswers>())
{
    if (m_aOutputs.empty())
        return;
    for (const int nIn : aInputs) {
        auto pReader = std::make_shared<CAnswerReader>();
        // Each input has its own reader, so a message split over several callbacks never mixes
        // with another port's bytes. The callback holds shared pointers, not this.
        auto pInput = m_backend.OpenInput(nIn, [nIn, pReader, pAnswers = m_pAnswers](std::span<const std::uint8_t> data) {
            for (const std::uint8_t b : data) {
                const auto message = pReader->Push(b);
                if (!message || !IsModuleAnswer(*message))
                    continue;
                const std::scoped_lock lock(pAnswers->mutex);
                // The first answer stands. One that comes before any output was asked has nothing
                // to be paired with and is passed over.
                if (!pAnswers->pair && pAnswers->nAskedOut)
                    pAnswers->pair = SPortPair{.nIn = nIn, .nOut = *pAnswers->nAskedOut, .eRule = EPairRule::Answered};
            }
        });
        if (pInput)
            m_apInputs.push_back(std::move(pInput));
    }
}

CPairDiscovery::~CPairDiscovery()
{
    // The callbacks end with their inputs.
    m_apInputs.clear();
}

CPairDiscovery::EState CPairDiscovery::Step(std::chrono::milliseconds now)
{
    if (Pair())
        return EState::Answered;
    // Asked at 1000 ms with a wait of 400, this still says Asking at 1399 and moves on at 1400.
    if (m_pOutput && now - m_askedAt < m_answerWait)
        return EState::Asking;
    // Nobody listens: asking would tell nothing.
    while (!m_apInputs.empty() && m_nNextOut < m_aOutputs.size()) {
        const int nOut = m_aOutputs[m_nNextOut++];
        // The output asked before is let go first: one is held at a time.
        m_pOutput.reset();
        {
            // Noted before the questions go out, because an answer may arrive on the backend's
            // thread as soon as they are sent.
            const std::scoped_lock lock(m_pAnswers->mutex);
            m_pAnswers->nAskedOut = nOut;
        }
        m_pOutput = m_backend.OpenOutput(nOut);
        // An output that does not open costs no wait: the next one is tried in the same call.
        if (!m_pOutput)
            continue;
        m_pOutput->Send(BuildModelNameRequest());
        m_pOutput->Send(BuildIdentityRequest());
        m_askedAt = now;
        return EState::Asking;
    }
    m_pOutput.reset();
    return EState::Silent;
}

std::optional<SPortPair> CPairDiscovery::Pair() const
{
    const std::scoped_lock lock(m_pAnswers->mutex);
    return m_pAnswers->pair;
}
