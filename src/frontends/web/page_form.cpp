#include "frontends/web/page_form.h"

#include "platform/browser/browser_loop.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <sstream>

// Each call hands one change to the page's form (Module.zvkPage, from page.js).
EM_JS(void, zvk_form_call, (const char* szMethod, const char* szText, int nA, int nB, int nC), {
    Module.zvkPage[UTF8ToString(szMethod)](UTF8ToString(szText), nA, nB, nC);
});

// The chooser: the lists are handed over one row at a time, then the page
// asks the person and the program waits for the answer: "use IN OUT" with
// the indexes of the ports picked, "all", or empty when they cancelled.
EM_JS(void, zvk_chooser_add, (int nList, const char* szText, int nIn, int nOut), {
    Module.zvkPage.chooserAdd(nList, UTF8ToString(szText), nIn, nOut);
});

EM_ASYNC_JS(char*, zvk_chooser_ask, (const char* szCurrentIn, const char* szCurrentOut), {
    const answer = await Module.zvkPage.chooserAsk(UTF8ToString(szCurrentIn), UTF8ToString(szCurrentOut));
    const nSize = lengthBytesUTF8(answer) + 1;
    const pAnswer = _malloc(nSize);
    stringToUTF8(answer, pAnswer, nSize);
    return pAnswer;
});

namespace {

void Call(const char* szMethod, const std::string& strText = {}, int nA = 0, int nB = 0, int nC = 0)
{
    zvk_form_call(szMethod, strText.c_str(), nA, nB, nC);
}

const char* ButtonId(CFormSurface::EButton eButton)
{
    return eButton == CFormSurface::EButton::Update ? "update" : "close";
}

// The lists of the chooser, as page.js numbers them.
enum EChooserList { kInputs = 0, kOutputs = 1, kPairs = 2 };

}  // namespace

CPageForm::CPageForm(CBrowserLoop& loop, std::function<std::optional<std::filesystem::path>()> lastLog)
    : m_loop(loop), m_lastLog(std::move(lastLog))
{
}

void CPageForm::SetLine(int nLine, const std::string& strText)
{
    Call("setLine", strText, nLine);
}

// A tip on the outcome's line names the failed update's log: the page offers
// that file for download.
void CPageForm::SetLineTip(int nLine, const std::string& strTip)
{
    Call("setLineTip", strTip, nLine);
    if (nLine != 1)
        return;
    const auto log = strTip.empty() ? std::nullopt : m_lastLog();
    Call("offerLog", log ? log->string() : std::string());
}

void CPageForm::EnableButton(EButton eButton, bool bEnable)
{
    Call("enableButton", ButtonId(eButton), bEnable ? 1 : 0);
}

void CPageForm::SetFocus(EButton eButton)
{
    Call("focusButton", ButtonId(eButton));
}

void CPageForm::SetProgressRange(int nLower, int nUpper)
{
    m_nLower = nLower;
    Call("setProgressRange", {}, nUpper - nLower);
}

void CPageForm::SetProgressPos(int nPos)
{
    Call("setProgressPos", {}, nPos - m_nLower);
}

void CPageForm::SetProgressColor(std::uint8_t nRed, std::uint8_t nGreen, std::uint8_t nBlue)
{
    Call("setProgressColor", {}, nRed, nGreen, nBlue);
}

void CPageForm::ShowPortsButton(bool bShow)
{
    Call("showPortsButton", {}, bShow ? 1 : 0);
}

std::optional<SPortChoice> CPageForm::ChoosePorts(const SPortsOffer& offer)
{
    for (std::size_t n = 0; n < offer.astrInputs.size(); ++n)
        zvk_chooser_add(kInputs, offer.astrInputs[n].c_str(), static_cast<int>(n), -1);
    for (std::size_t n = 0; n < offer.astrOutputs.size(); ++n)
        zvk_chooser_add(kOutputs, offer.astrOutputs[n].c_str(), -1, static_cast<int>(n));
    for (const SPortPair& pair : offer.pairs) {
        if (const auto strText = offer.PairText(pair))
            zvk_chooser_add(kPairs, strText->c_str(), pair.nIn, pair.nOut);
    }
    // Like a modal dialog: the program goes on once the person has answered.
    std::string strAnswer;
    {
        const CBrowserLoop::CSuspension suspension(m_loop);
        const std::unique_ptr<char, decltype(&std::free)> pAnswer(
            zvk_chooser_ask(offer.current.strIn.c_str(), offer.current.strOut.c_str()), &std::free);
        strAnswer = pAnswer.get();
    }
    if (strAnswer == "all")
        return SPortChoice{};
    std::istringstream answer(strAnswer);
    std::string strUse;
    std::size_t nIn = 0;
    std::size_t nOut = 0;
    if (!(answer >> strUse >> nIn >> nOut) || strUse != "use" || nIn >= offer.astrInputs.size() ||
        nOut >= offer.astrOutputs.size())
        return std::nullopt;
    return SPortChoice{.strIn = offer.astrInputs[nIn], .strOut = offer.astrOutputs[nOut], .bWholeNames = true};
}

void CPageForm::EnableSystemClose(bool bEnable)
{
    Call("guardLeaving", {}, bEnable ? 0 : 1);
}

void CPageForm::SetTitle(const std::string& strTitle)
{
    Call("setTitle", strTitle);
}

void CPageForm::Show()
{
    Call("show");
}

void CPageForm::Destroy()
{
    Call("ended");
}

void CPageForm::SetProgressState(EState eState)
{
    if (eState == EState::NoProgress)
        Call("setTitleProgress", {}, -1);
}

void CPageForm::SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal)
{
    if (nTotal > 0)
        Call("setTitleProgress", {}, static_cast<int>(nCompleted * 100 / nTotal));
}
