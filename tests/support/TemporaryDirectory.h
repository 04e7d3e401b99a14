/*
 * Makes a uniquely named directory while the object is being constructed, hands out paths inside
 * it, and deletes the whole tree in the destructor; copying is ruled out, because the first copy
 * to go would remove the directory under the other.
 */
#pragma once

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace vx40::test
{

class TemporaryDirectory
{
public:
    explicit TemporaryDirectory (const std::string& prefix = "vx40-test")
        : directory (make (prefix))
    {
    }

    ~TemporaryDirectory()
    {
        // With an error_code, remove_all reports a file system error here instead of throwing, and
        // an exception leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all (directory, ignored);
    }

    TemporaryDirectory (const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator= (const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const noexcept   { return directory; }

    std::filesystem::path operator/ (const std::string& name) const   { return directory / name; }

private:
    static std::filesystem::path make (const std::string& prefix)
    {
        const auto pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        // mkdtemp writes the chosen name over the six X's in place, so it needs a writable,
        // zero-terminated copy of the pattern.
        std::vector<char> buffer (pattern.begin(), pattern.end());
        buffer.push_back ('\0');

        if (::mkdtemp (buffer.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary directory");

        return std::filesystem::path (buffer.data());
    }

    const std::filesystem::path directory;
};

} // namespace vx40::test
