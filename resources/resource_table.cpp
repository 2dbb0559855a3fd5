/*
 * Maps a type name and a number to bytes linked into the program, through a fixed table of three
 * entries; the spans it returns point at those bytes and copy nothing.
 */
#include "resources/resource_table.h"

#include <array>

// Defined by the embedded data object; the bytes live in read-only data.
extern "C" {
extern const std::uint8_t zvk_install_script_139[];
extern const std::uint64_t zvk_install_script_139_size;
extern const std::uint8_t zvk_update_file_170[];
extern const std::uint64_t zvk_update_file_170_size;
extern const std::uint8_t zvk_update_file_175[];
extern const std::uint64_t zvk_update_file_175_size;
}

namespace {

struct SResource {
    std::string_view strType;
    int nId;
    const std::uint8_t* pData;
    // An address, because the size itself is defined in another object and is not a constant the
    // table could hold at compile time.
    const std::uint64_t* pnSize;
};

constexpr std::array<SResource, 3> kResources{{
    {"INSTALL_SCRIPT", 139, zvk_install_script_139, &zvk_install_script_139_size},
    {"UPDATE_FILE", 170, zvk_update_file_170, &zvk_update_file_170_size},
    {"UPDATE_FILE", 175, zvk_update_file_175, &zvk_update_file_175_size},
}};

} // namespace

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view strType, int nId)
{
    for (const SResource& resource : kResources) {
        // Both must match: UPDATE_FILE with 139 finds nothing.
        if (resource.nId == nId && resource.strType == strType)
            return std::span<const std::uint8_t>(resource.pData, static_cast<std::size_t>(*resource.pnSize));
    }
    return std::nullopt;
}
