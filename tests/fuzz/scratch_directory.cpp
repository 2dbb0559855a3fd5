#include "scratch_directory.h"

#include <cstdlib>
#include <string>

namespace {

// Made on first use, removed when the process ends.
class CPrivateDirectory {
public:
    CPrivateDirectory()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "zvk-fuzz-XXXXXX").string();
        if (!::mkdtemp(strTemplate.data()))
            std::abort();
        m_path = strTemplate;
    }
    CPrivateDirectory(const CPrivateDirectory&) = delete;
    CPrivateDirectory& operator=(const CPrivateDirectory&) = delete;
    ~CPrivateDirectory()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const std::filesystem::path& PrivatePath()
{
    static const CPrivateDirectory directory;
    return directory.Path();
}

}  // namespace

CScratchDirectory::CScratchDirectory() : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(PrivatePath());
}

CScratchDirectory::~CScratchDirectory()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PrivatePath(), error))
        std::filesystem::remove_all(entry.path(), error);
    std::filesystem::current_path(m_previous, error);
}
