#pragma once

// Test data: bytes that hold every byte value (zero, CR, LF, 0xFF...) and then
// pseudo-random ones, so that no byte can be lost, changed or taken for a
// line end unnoticed; files with exactly given bytes; text taken apart into lines.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vx40::test
{

/** Produces the test bytes in order, piece by piece, so that a large file can be
    made or checked without holding a second copy. */
class TestByteStream
{
public:
    explicit TestByteStream (unsigned seed = 7) : generator (seed) {}

    void fill (char* destination, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i, ++position)
            destination[i] = static_cast<char> (position < 256 ? position : (generator() & 0xFF));
    }

private:
    std::mt19937 generator;
    uint64_t position = 0;
};

/** `size` test bytes: every byte value first, then pseudo-random ones. */
inline std::string binaryTestData (std::size_t size, unsigned seed = 7)
{
    std::string bytes (size, '\0');
    TestByteStream (seed).fill (bytes.data(), size);
    return bytes;
}

/** Bytes 0..250 repeating: includes zero bytes and every value a text could not carry. */
inline std::string patternBytes (std::size_t count, unsigned seed = 0)
{
    std::string bytes (count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char> ((i + seed) % 251);
    return bytes;
}

/** The whole content of a file ("" when it cannot be read). */
inline std::string fileContents (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

/** Replaces the file's content with exactly `content`. */
inline void writeFileContents (const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (content.data(), static_cast<std::streamsize> (content.size()));
}

/** The lines of `text`, without their LF. */
inline std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

} // namespace vx40::test
