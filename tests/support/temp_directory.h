/*
 * Creates a randomly named directory on construction and deletes it on destruction; copying is
 * barred so that no two objects delete the same one.
 */
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A private directory of a test's own, removed with everything in it afterwards.
class CTempDirectory {
public:
    CTempDirectory()
    {
        std::random_device random;
        const auto temp = std::filesystem::temp_directory_path();
        // create_directory returns false for a name already taken, which draws another number.
        do
            m_path = temp / ("zvk-test-" + std::to_string(random()));
        while (!std::filesystem::create_directory(m_path));
    }
    ~CTempDirectory()
    {
        // With an error code remove_all reports failure without throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    CTempDirectory(const CTempDirectory&) = delete;
    CTempDirectory& operator=(const CTempDirectory&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
