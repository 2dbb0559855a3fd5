// The updater's program in the page: what page.js calls. The page holds the
// program by the address zvk_page_start gives and hands it back to
// zvk_page_end once the program has quit.

#include "frontends/web/web_page.h"

#include <emscripten.h>

#include <sstream>
#include <string>
#include <vector>

EM_JS(void, zvk_page_refuse, (const char* szWhy), { Module.zvkPage.refuse(UTF8ToString(szWhy)); });

extern "C" {

// szArgs: the page's query as options, one per line. Nothing when they are
// bad; the page is told why.
EMSCRIPTEN_KEEPALIVE CWebPage* zvk_page_start(const char* szArgs)
{
    std::vector<std::string> args;
    std::istringstream lines(szArgs);
    for (std::string strLine; std::getline(lines, strLine);)
        args.push_back(strLine);
    std::string strError;
    auto pPage = CWebPage::Start(args, strError);
    if (!pPage) {
        zvk_page_refuse(strError.c_str());
        return nullptr;
    }
    return pPage.release();
}

// nButton: 0 Update, 1 Close, 2 Ports.
EMSCRIPTEN_KEEPALIVE void zvk_page_press(CWebPage* pPage, int nButton)
{
    if (nButton >= 0 && nButton <= 2)
        pPage->Press(static_cast<CWebPage::EButton>(nButton));
}

EMSCRIPTEN_KEEPALIVE void zvk_page_end(CWebPage* pPage)
{
    delete pPage;
}

}  // extern "C"
