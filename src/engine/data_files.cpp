// Attaching embedded images to data file slots: the area tag table and the
// image stamp.

#include "engine/commands.h"
#include "engine/script_text.h"
#include "engine/tamrin_doc.h"
#include "platform/loop.h"
#include "resources/resource_table.h"

#include <array>
#include <string_view>

namespace {

struct SAreaTag {
    std::string_view strTag;
    int nResourceId;
    std::string_view strArea;
};

// Searched in this order: the first tag found anywhere in the name wins.
constexpr std::array<SAreaTag, 7> kAreaTags{{
    {"all", 143, "All Area"},
    {"prg", 170, "Program Area"},
    {"bot", 145, "Boot Area"},
    {"sty", 140, "Backup Area"},
    {"sng", 141, "Song Area"},
    {"prm", 175, "Voice Area"},
    {"wav", 144, "Wave Area"},
}};

constexpr std::size_t kStampLength = 26;

}  // namespace

void CTamrinDoc::OpenDataFile(std::uint32_t nSlot)
{
    m_nCurrentFile = static_cast<std::int32_t>(nSlot);
    std::string strField;
    ReadField(strField);
    DataFile& file = m_files[nSlot];

    if (file.strName.empty()) {
        const std::string strName = ToLower(TrimName(strField));
        const SAreaTag* pTag = nullptr;
        for (const SAreaTag& tag : kAreaTags) {
            if (strName.find(tag.strTag) != std::string::npos) {
                pTag = &tag;
                break;
            }
        }
        const auto image = pTag ? FindResource("UPDATE_FILE", pTag->nResourceId) : std::nullopt;
        // An image shorter than its stamp cannot be one of ours.
        if (image && image->size() >= kStampLength) {
            file.strName = strName;
            file.strArea = pTag->strArea;
            file.pData = image->data();
            file.nSize = static_cast<std::uint32_t>(image->size());
            file.nOrder = m_nOpenFiles;
            file.nStart = 0;
            file.strVersion = VersionText(image->subspan(image->size() - kStampLength).first<3>());
            if (strName.find("prg") != std::string::npos)
                PostCommand(Cmd::ImageOpened);
            file.nStatus = 0;
            PauseFor(100, "image opened");
            ++m_nOpenFiles;
        }
    }
    file.nStart = 0;
    file.nStatus = 0;
    PostCommand(Cmd::StepScript);
}
