#include "LocalFiles.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace vx40jobs
{

LocalRead readRegularFile (const std::string& utf8Path, uint64_t maxBytes, std::string& bytes)
{
    if (utf8Path.empty())
        return LocalRead::failed;

    const auto path = fs::u8path (utf8Path);
    std::error_code error;

    // Looked at before it is opened: opening a FIFO for reading waits for a writer.
    if (! fs::is_regular_file (fs::status (path, error)))
        return LocalRead::notRegular;

    const auto size = fs::file_size (path, error);
    if (error)
        return LocalRead::failed;

    if (size > maxBytes)
        return LocalRead::tooLarge;

    std::ifstream in (path, std::ios::binary);
    if (! in)
        return LocalRead::failed;

    bytes.assign (static_cast<size_t> (size), '\0');
    in.read (bytes.data(), static_cast<std::streamsize> (size));

    // A file that changed its size while it was read is not taken as it was.
    if (static_cast<uint64_t> (in.gcount()) != size || in.peek() != std::ifstream::traits_type::eof())
        return LocalRead::failed;

    return LocalRead::ok;
}

bool isReplaceableFile (const std::string& utf8Path)
{
    if (utf8Path.empty())
        return false;

    std::error_code error;
    const auto status = fs::status (fs::u8path (utf8Path), error);

    return status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular;
}

} // namespace vx40jobs
