#include "frontends/web/web_page.h"

#include "engine/commands.h"

#include <emscripten.h>

EM_JS(void, zvk_page_warn, (const char* szText), { Module.zvkPage.warn(UTF8ToString(szText)); });

// The program has ended: the page lets it go once the handler that ended it
// has returned.
EM_JS(void, zvk_page_quit, (int nExitCode), { Module.zvkPage.quit(nExitCode); });

std::unique_ptr<CWebPage> CWebPage::Start(std::span<const std::string> args, std::string& strError)
{
    const auto options = ParseWindowOptions(args, strError);
    if (!options)
        return nullptr;
    std::unique_ptr<CWebPage> pPage(new CWebPage(*options));
    pPage->m_pApp->InitInstance();
    return pPage;
}

CWebPage::CWebPage(const SWindowOptions& options)
    : m_pPorts(options.bDemo ? CPortSetup::Demo(m_loop, options.demo) : CPortSetup::System(m_loop)),
      m_form(m_loop, [this]() -> std::optional<std::filesystem::path> {
          CRunLog* pLog = m_pApp ? m_pApp->RunLog() : nullptr;
          if (!pLog || pLog->LastPath().empty())
              return std::nullopt;
          return pLog->LastPath();
      })
{
    m_loop.SetWarningSink([](const std::string& strText) { zvk_page_warn(strText.c_str()); });
    m_loop.SetQuitHandler([](int nExitCode) { zvk_page_quit(nExitCode); });
    // As the programs do, the demo leaves no log and never changes the ports a person chose.
    if (!options.bDemo)
        m_settings.emplace();
    m_pApp = std::make_unique<CTamrinApp>(CTamrinApp::SParts{
        .loop = m_loop,
        .backend = m_pPorts->Backend(),
        .window = m_form,
        .form = m_form,
        .pTaskbar = &m_form,
        .runLog = {.folder = options.bDemo ? std::filesystem::path() : std::filesystem::path(kLogFolder), .file = {}},
        .pSettings = m_settings ? &*m_settings : nullptr});
}

// The application goes before the ports it uses.
CWebPage::~CWebPage()
{
    m_pApp.reset();
}

void CWebPage::Press(EButton eButton)
{
    switch (eButton) {
    case EButton::Update:
        m_loop.Post(Cmd::UpdateButton);
        break;
    case EButton::Close:
        m_loop.Post(Cmd::CloseButton);
        break;
    case EButton::Ports:
        m_loop.Post(Cmd::PortsButton);
        break;
    }
}
