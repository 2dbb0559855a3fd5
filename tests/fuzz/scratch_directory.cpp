/*
 * Moves the whole process into one shared temporary directory while an object lives and empties it
 * afterwards, so two objects must not overlap.
 */
#include "scratch_directory.h"

#include "temp_directory.h"

namespace {

// Made on first use, removed when the process ends.
const std::filesystem::path& PrivatePath()
{
    static const CTempDirectory directory;
    return directory.Path();
}

}  // namespace

// The old path is read before the body changes it.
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
