#include "scratch_directory.h"

#include <cstdlib>
#include <string>

CScratchDirectory::CScratchDirectory() : m_previous(std::filesystem::current_path())
{
    std::string strTemplate = (std::filesystem::temp_directory_path() / "zvk-fuzz-XXXXXX").string();
    if (!::mkdtemp(strTemplate.data()))
        std::abort();
    m_path = strTemplate;
    std::filesystem::current_path(m_path);
}

CScratchDirectory::~CScratchDirectory()
{
    std::error_code error;
    std::filesystem::current_path(m_previous, error);
    std::filesystem::remove_all(m_path, error);
}
