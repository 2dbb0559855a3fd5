#pragma once

#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "app/window_options.h"
#include "frontends/web/page_form.h"
#include "platform/browser/browser_loop.h"
#include "platform/browser/local_storage_settings.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

// The updater in the page: the loop, the ports (Web MIDI, or the demo's
// emulated module), the form and the application object, for as long as the
// page runs the program. Another tab of the updater is kept out by the page
// itself before the program starts (a Web Lock), so the application runs
// without a lock file of its own.
class CWebPage {
public:
    enum class EButton { Update, Close, Ports };

    // The folder of the run logs in the page's memory; the page offers a
    // failed update's log as a download.
    static constexpr const char* kLogFolder = "/logs";

    // The page's query as the window's command line (--demo and the demo's
    // options). Nothing, with strError set, for one the program cannot use.
    static std::unique_ptr<CWebPage> Start(std::span<const std::string> args, std::string& strError);
    CWebPage(const CWebPage&) = delete;
    CWebPage& operator=(const CWebPage&) = delete;
    ~CWebPage();

    void Press(EButton eButton);

private:
    explicit CWebPage(const SWindowOptions& options);

    CBrowserLoop m_loop;
    std::unique_ptr<CPortSetup> m_pPorts;
    CPageForm m_form;
    std::optional<CLocalStorageSettings> m_settings;
    std::unique_ptr<CTamrinApp> m_pApp;
};
