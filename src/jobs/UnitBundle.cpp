#include "UnitBundle.h"

#include "DeviceJobs.h"
#include "JsonWriter.h"
#include "PhoneListText.h"
#include "StrictJson.h"

#include <audio/Mp3Check.h>
#include <protocol/DeviceFileName.h>
#include <protocol/TransferLimits.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>

namespace vx40::jobs
{

const uint64_t maxBundleBytes = 3 * protocol::maxTransferBytes + 1024 * 1024;

namespace
{
    const char* const manifestName = "manifest.json";

    /** What the ZIP's central directory says of one entry, as its bytes are:
        JUCE's reader cuts a name at a NUL and makes a String of whatever
        bytes it holds, so names are judged from here. */
    struct RawEntry
    {
        std::string name;
        uint16_t flags = 0;
        uint16_t method = 0;
        uint32_t crc32 = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
    };

    uint16_t le16 (const std::string& b, std::size_t at)
    {
        return static_cast<uint16_t> (static_cast<unsigned char> (b[at]) | (static_cast<unsigned char> (b[at + 1]) << 8));
    }

    uint32_t le32 (const std::string& b, std::size_t at)
    {
        return static_cast<uint32_t> (le16 (b, at)) | (static_cast<uint32_t> (le16 (b, at + 2)) << 16);
    }

    BundleRefusal refusal (BundleProblem problem, std::string text)
    {
        return { problem, std::move (text) };
    }

    /** The entries of the central directory, or why these bytes are no ZIP
        this program reads (ZIP64 is not: no bundle comes near its sizes). */
    std::variant<std::vector<RawEntry>, BundleRefusal> centralDirectory (const std::string& bytes)
    {
        constexpr std::size_t endRecordSize = 22;
        const auto notZip = [] (const std::string& why) { return refusal (BundleProblem::notZip, "the bundle is not a ZIP file (" + why + ")"); };

        if (bytes.size() < endRecordSize)
            return notZip ("too short");

        // The end record is the last one whose comment reaches exactly to the end of the file.
        std::optional<std::size_t> end;
        const auto lowest = bytes.size() > endRecordSize + 0xFFFF ? bytes.size() - endRecordSize - 0xFFFF : 0;

        for (auto at = bytes.size() - endRecordSize + 1; at-- > lowest;)
        {
            if (le32 (bytes, at) == 0x06054b50 && at + endRecordSize + le16 (bytes, at + 20) == bytes.size())
            {
                end = at;
                break;
            }
        }

        if (! end.has_value())
            return notZip ("no end of central directory");

        const auto count = le16 (bytes, *end + 10);
        const auto size = le32 (bytes, *end + 12);
        const auto offset = le32 (bytes, *end + 16);

        if (le16 (bytes, *end + 4) != 0 || le16 (bytes, *end + 6) != 0 || le16 (bytes, *end + 8) != count)
            return notZip ("split over several disks");

        if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF)
            return notZip ("ZIP64");

        if (static_cast<uint64_t> (offset) + size > *end)
            return notZip ("its central directory lies outside it");

        std::vector<RawEntry> entries;
        std::size_t at = offset;

        for (int i = 0; i < count; ++i)
        {
            if (at + 46 > *end || le32 (bytes, at) != 0x02014b50)
                return notZip ("a broken central directory");

            RawEntry entry;
            entry.flags = le16 (bytes, at + 8);
            entry.method = le16 (bytes, at + 10);
            entry.crc32 = le32 (bytes, at + 16);
            entry.compressedSize = le32 (bytes, at + 20);
            entry.uncompressedSize = le32 (bytes, at + 24);
            const std::size_t nameLength = le16 (bytes, at + 28);
            const auto next = at + 46 + nameLength + le16 (bytes, at + 30) + le16 (bytes, at + 32);

            if (next > *end)
                return notZip ("a broken central directory");

            entry.name = bytes.substr (at + 46, nameLength);
            entries.push_back (std::move (entry));
            at = next;
        }

        return entries;
    }

    /** An entry name that an unzip tool would put outside the folder it unpacks
        into, or that different readers would read differently. */
    bool isUnsafeEntryName (const std::string& name)
    {
        if (name.empty() || name.find ('\0') != std::string::npos || ! isValidUtf8 (name)
            || name.find ('\\') != std::string::npos || name.front() == '/'
            || (name.size() >= 2 && name[1] == ':'))
            return true;

        std::size_t start = 0;

        for (;;)
        {
            const auto slash = name.find ('/', start);
            const auto part = name.substr (start, slash == std::string::npos ? std::string::npos : slash - start);

            if (part == "..")
                return true;

            if (slash == std::string::npos)
                return false;

            start = slash + 1;
        }
    }

    /** "gong.mp3 in the bundle": names from the bundle are shown as JSON
        strings would quote them only when they hold what a terminal would
        take for something else. */
    std::string shownName (const std::string& name)
    {
        const auto plain = isValidUtf8 (name)
                        && std::none_of (name.begin(), name.end(), [] (char c) { return static_cast<unsigned char> (c) < 0x20 || c == 0x7F; });
        return plain ? name : jsonString (name);
    }

    /** The CRC-32 of ZIP (and of zlib, PNG: the reflected polynomial
        0xEDB88320). zlib's own is not linked into every build: JUCE keeps
        its copy private. */
    uint32_t crc32Of (const std::string& bytes)
    {
        static const auto table = []
        {
            std::array<uint32_t, 256> t {};

            for (uint32_t n = 0; n < 256; ++n)
            {
                auto c = n;

                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;

                t[n] = c;
            }

            return t;
        }();

        uint32_t crc = 0xFFFFFFFFu;

        for (const auto byte : bytes)
            crc = table[(crc ^ static_cast<unsigned char> (byte)) & 0xFFu] ^ (crc >> 8);

        return crc ^ 0xFFFFFFFFu;
    }

    enum class EntryRead { whole, overrun, cut, crcMismatch };

    /** Up to `limit` bytes of the entry, and whether it held more: JUCE's
        inflater does not stop at the entry's declared size, so one byte more
        is asked for and refused. JUCE checks no CRC-32: a whole entry is
        checked against its central directory's here. */
    EntryRead readEntry (juce::ZipFile& zip, int index, const RawEntry& entry, uint64_t limit, std::string& bytes)
    {
        bytes.clear();
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

        if (in == nullptr)
            return EntryRead::cut;

        char buffer[65536];

        for (;;)
        {
            const auto wanted = static_cast<int> (std::min<uint64_t> (sizeof (buffer), limit + 1 - bytes.size()));
            const auto got = in->read (buffer, wanted);

            if (got <= 0)
                break;

            bytes.append (buffer, static_cast<std::size_t> (got));

            if (bytes.size() > limit)
            {
                bytes.clear();
                return EntryRead::overrun;
            }
        }

        if (bytes.size() != limit)
            return EntryRead::cut;

        // The bytes stay: the caller tells a changed file from a damaged entry.
        return crc32Of (bytes) == entry.crc32 ? EntryRead::whole : EntryRead::crcMismatch;
    }

    /** Whether `file`'s device name is one a unit takes for its kind: a gong
        only as gong.mp3 or gongR.mp3, the list under any name the device
        takes that is neither of those, nor a path, nor the manifest's. */
    bool isDeviceNameOfItsKind (const ManifestFile& file)
    {
        const auto gongName = file.deviceName == gongDeviceFile (GongSlot::first)
                           || file.deviceName == gongDeviceFile (GongSlot::second);

        if (file.kind == BundleFileKind::gong)
            return gongName;

        return ! gongName && protocol::isValidDeviceFileName (file.deviceName) && file.deviceName != manifestName
            && file.deviceName.find_first_of ("/\\") == std::string::npos;
    }

    std::optional<BundleRefusal> checkManifestNames (const UnitManifest& manifest)
    {
        std::set<std::string> names;
        int lists = 0;

        for (const auto& file : manifest.files)
        {
            if (! isDeviceNameOfItsKind (file))
                return refusal (BundleProblem::badDeviceFileName,
                                "the manifest names a " + std::string (bundleFileKindName (file.kind)) + " "
                                + shownName (file.deviceName) + ", which is no device file name for it");

            if (! names.insert (file.deviceName).second)
                return refusal (BundleProblem::entryDuplicate, "the manifest names " + shownName (file.deviceName) + " twice");

            if (file.size > protocol::maxTransferBytes)
                return refusal (BundleProblem::tooLarge, file.deviceName + " is larger than 64 MiB");

            lists += file.kind == BundleFileKind::phoneList ? 1 : 0;
        }

        // A bundle made at the desk may hold only gongs; a unit has one list.
        if (lists > 1)
            return refusal (BundleProblem::manifestInvalid, "the manifest names more than one phone list");

        if (manifest.files.empty())
            return refusal (BundleProblem::manifestInvalid, "the manifest names no file");

        for (const auto& name : manifest.absent)
            if (names.count (name) != 0)
                return refusal (BundleProblem::manifestInvalid, "the manifest names " + shownName (name) + " both as held and as absent");

        return std::nullopt;
    }

    std::variant<UnitManifest, BundleRefusal> readManifestEntry (juce::ZipFile& zip, int index, const RawEntry& entry)
    {
        const auto tooLarge = refusal (BundleProblem::manifestTooLarge, "manifest.json is larger than 64 KB");

        if (entry.uncompressedSize > maxManifestBytes)
            return tooLarge;

        std::string text;
        const auto read = readEntry (zip, index, entry, entry.uncompressedSize, text);

        if (read == EntryRead::overrun)
            return refusal (BundleProblem::zipBomb, "manifest.json inflates past the size its entry declares");

        if (read == EntryRead::cut)
            return refusal (BundleProblem::entryCorrupt, "manifest.json cannot be unpacked whole");

        if (read == EntryRead::crcMismatch)
            return refusal (BundleProblem::entryCorrupt, "manifest.json is damaged (its CRC-32 differs)");

        if (! isValidUtf8 (text))
            return refusal (BundleProblem::manifestNotUtf8, "manifest.json is not UTF-8 text");

        std::string problem;
        const auto json = parseStrictJson (text, problem);

        if (! json.has_value())
            return refusal (BundleProblem::manifestNotJson, "manifest.json is not JSON (" + problem + ")");

        auto reading = readManifest (*json);

        if (reading.formatTooNew)
            return refusal (BundleProblem::formatTooNew, reading.problem);

        if (! reading.manifest.has_value())
            return refusal (BundleProblem::manifestInvalid, "manifest.json is no bundle manifest: " + reading.problem);

        return std::move (*reading.manifest);
    }

    std::optional<BundleRefusal> checkContent (const BundleFile& file, bool force, bool listWithoutNumber)
    {
        if (file.kind == BundleFileKind::phoneList)
        {
            if (! isValidUtf8 (file.bytes) || file.bytes.find ('\0') != std::string::npos)
                return refusal (BundleProblem::listNotText, file.deviceName + " is not a phone list (not UTF-8 text, or it holds a NUL byte)");

            // As write-list refuses it: applied, such a list empties every unit's.
            if (! listWithoutNumber && isEmptyPhoneList (file.bytes))
                return refusal (BundleProblem::listWithoutNumber, "the list " + file.deviceName
                                                                  + " holds no number: applied, it would remove every number on the unit");

            return std::nullopt;
        }

        if (force)
            return std::nullopt;

        const auto facts = audio::checkMp3Bytes (file.bytes);

        if (! facts.decodes)
            return refusal (BundleProblem::notMp3, file.deviceName + " does not look like an MP3 file (" + facts.problem + ")");

        return std::nullopt;
    }
}

//==============================================================================
UnitManifest manifestFor (const UnitBundleContents& contents, const std::string& made, const std::string& programVersion)
{
    UnitManifest manifest;
    manifest.made = made;
    manifest.programVersion = programVersion;
    manifest.reference = contents.reference;
    // A unit's bundle is for units like it, unless it says otherwise.
    manifest.model = contents.model.has_value() || contents.madeFrom == BundleSource::files ? contents.model
                                                                                            : contents.reference.model;
    manifest.madeFrom = contents.madeFrom;
    manifest.absent = contents.absent;

    for (const auto& file : contents.files)
        manifest.files.push_back ({ file.deviceName, file.kind, static_cast<uint64_t> (file.bytes.size()), sha256Hex (file.bytes) });

    return manifest;
}

std::string unitBundleBytes (const UnitManifest& manifest, const std::vector<BundleFile>& files)
{
    auto time = juce::Time::fromISO8601 (juce::String::fromUTF8 (manifest.made.data(), static_cast<int> (manifest.made.size())));
    if (time.toMilliseconds() == 0)
        time = juce::Time::getCurrentTime();

    const auto entry = [&time] (juce::ZipFile::Builder& builder, const std::string& name, const std::string& bytes, int level)
    {
        builder.addEntry (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), level,
                          juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())), time);
    };

    juce::ZipFile::Builder builder;
    entry (builder, manifestName, manifestJson (manifest), 9);

    for (const auto& file : files)
        entry (builder, file.deviceName, file.bytes, file.kind == BundleFileKind::gong ? 0 : 9);

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

WriteResult writeUnitBundle (const LocalPath& path, const UnitBundleContents& contents,
                             const std::string& made, const std::string& programVersion)
{
    const auto& utf8Path = path.utf8;
    const auto bytes = unitBundleBytes (manifestFor (contents, made, programVersion), contents.files);
    const juce::File target (juce::String::fromUTF8 (utf8Path.data(), static_cast<int> (utf8Path.size())));

    if (! juce::File::isAbsolutePath (target.getFullPathName()))
        return WriteResult::failed (utf8Path + " is not an absolute path");

    // Written beside it and moved into place: a bundle that could not be
    // written whole leaves one that was there as it was.
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (bytes.data(), bytes.size()))
            return WriteResult::failed ("couldn't write " + utf8Path);

        out.flush();

        if (out.getStatus().failed())
            return WriteResult::failed ("couldn't write " + utf8Path);
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return WriteResult::failed ("couldn't replace " + utf8Path);

    return WriteResult::written();
}

//==============================================================================
const char* bundleProblemName (BundleProblem problem)
{
    switch (problem)
    {
        case BundleProblem::unreadable:        return "unreadable";
        case BundleProblem::tooLarge:          return "tooLarge";
        case BundleProblem::notZip:            return "notZip";
        case BundleProblem::entryUnsafeName:   return "entryUnsafeName";
        case BundleProblem::entryDuplicate:    return "entryDuplicate";
        case BundleProblem::noManifest:        return "noManifest";
        case BundleProblem::manifestTooLarge:  return "manifestTooLarge";
        case BundleProblem::manifestNotUtf8:   return "manifestNotUtf8";
        case BundleProblem::manifestNotJson:   return "manifestNotJson";
        case BundleProblem::manifestInvalid:   return "manifestInvalid";
        case BundleProblem::formatTooNew:      return "formatTooNew";
        case BundleProblem::badDeviceFileName: return "badDeviceFileName";
        case BundleProblem::fileMissing:       return "fileMissing";
        case BundleProblem::sizeMismatch:      return "sizeMismatch";
        case BundleProblem::zipBomb:           return "zipBomb";
        case BundleProblem::entryCorrupt:      return "entryCorrupt";
        case BundleProblem::checksumMismatch:  return "checksumMismatch";
        case BundleProblem::notMp3:            return "notMp3";
        case BundleProblem::listNotText:       return "listNotText";
        case BundleProblem::entryNotInManifest: return "entryNotInManifest";
        case BundleProblem::listWithoutNumber: return "listWithoutNumber";
    }

    return "unknown";
}

std::variant<CheckedBundle, BundleRefusal> checkUnitBundleBytes (const std::string& bytes, bool force, bool listWithoutNumber)
{
    if (bytes.size() > maxBundleBytes)
        return refusal (BundleProblem::tooLarge, "the bundle is larger than three device files can be");

    auto directory = centralDirectory (bytes);

    if (auto* refused = std::get_if<BundleRefusal> (&directory))
        return *refused;

    const auto& entries = std::get<std::vector<RawEntry>> (directory);
    std::set<std::string> names;

    // Every entry, also those the manifest does not name: an unzip tool
    // unpacks them all, and the first of two of one name is not the one
    // every tool takes.
    for (const auto& entry : entries)
    {
        if (isUnsafeEntryName (entry.name))
            return refusal (BundleProblem::entryUnsafeName, "the bundle holds an entry named " + shownName (entry.name)
                                                            + ", which would not unpack into its folder");

        if (! names.insert (entry.name).second)
            return refusal (BundleProblem::entryDuplicate, "the bundle holds two entries named " + shownName (entry.name));
    }

    juce::ZipFile zip (new juce::MemoryInputStream (bytes.data(), bytes.size(), false), true);

    // JUCE found its own way through the file: it must have found the same entries.
    if (zip.getNumEntries() != static_cast<int> (entries.size()))
        return refusal (BundleProblem::notZip, "the bundle is not a ZIP file (its entries cannot be told)");

    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (zip.getEntry (i)->filename.toStdString() != entries[static_cast<std::size_t> (i)].name)
            return refusal (BundleProblem::entryUnsafeName, "the bundle holds an entry named " + shownName (entries[static_cast<std::size_t> (i)].name)
                                                            + ", which is read differently by different programs");

    const auto indexOf = [&entries] (const std::string& name) -> int
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return static_cast<int> (i);
        return -1;
    };

    const auto manifestIndex = indexOf (manifestName);

    if (manifestIndex < 0)
        return refusal (BundleProblem::noManifest, "the bundle holds no manifest.json");

    auto read = readManifestEntry (zip, manifestIndex, entries[static_cast<std::size_t> (manifestIndex)]);

    if (auto* refused = std::get_if<BundleRefusal> (&read))
        return *refused;

    CheckedBundle checked;
    checked.manifest = std::move (std::get<UnitManifest> (read));

    if (auto refused = checkManifestNames (checked.manifest))
        return *refused;

    // Every entry is the manifest or one of its files, found out before any
    // of them is unpacked: one it does not name (a script, a second gong, a
    // file in a folder, a bomb) would still be unpacked by an unzip tool.
    for (const auto& entry : entries)
    {
        const auto named = entry.name == manifestName
                        || std::any_of (checked.manifest.files.begin(), checked.manifest.files.end(),
                                        [&entry] (const ManifestFile& file) { return file.deviceName == entry.name; });

        if (! named)
            return refusal (BundleProblem::entryNotInManifest, "the bundle holds " + shownName (entry.name)
                                                               + ", which its manifest does not name");
    }

    for (const auto& file : checked.manifest.files)
    {
        const auto index = indexOf (file.deviceName);

        if (index < 0)
            return refusal (BundleProblem::fileMissing, "the bundle does not hold " + file.deviceName + ", which its manifest names");

        const auto& entry = entries[static_cast<std::size_t> (index)];

        if ((entry.flags & 1) != 0 || (entry.method != 0 && entry.method != 8))
            return refusal (BundleProblem::entryCorrupt, file.deviceName + " is encrypted or compressed in a way this program does not read");

        if (entry.uncompressedSize != file.size)
            return refusal (BundleProblem::sizeMismatch, file.deviceName + " holds " + std::to_string (entry.uncompressedSize)
                                                         + " bytes, its manifest says " + std::to_string (file.size));

        BundleFile bundled { file.deviceName, file.kind, {} };

        const auto unpacked = readEntry (zip, index, entry, file.size, bundled.bytes);

        if (unpacked == EntryRead::overrun)
            return refusal (BundleProblem::zipBomb, file.deviceName + " inflates past the size its entry declares");

        if (unpacked == EntryRead::cut)
            return refusal (BundleProblem::entryCorrupt, file.deviceName + " cannot be unpacked whole");

        // A file changed after the manifest was made is told as such, whatever
        // its CRC-32; the right bytes under a wrong CRC-32 are a damaged entry.
        if (sha256Hex (bundled.bytes) != file.sha256)
            return refusal (BundleProblem::checksumMismatch, file.deviceName + " is not the file the manifest names (its SHA-256 differs)");

        if (unpacked == EntryRead::crcMismatch)
            return refusal (BundleProblem::entryCorrupt, file.deviceName + " is damaged (its CRC-32 differs)");

        if (auto refused = checkContent (bundled, force, listWithoutNumber))
            return *refused;

        checked.files.push_back (std::move (bundled));
    }

    checked.sha256 = sha256Hex (bytes);
    return checked;
}

std::variant<CheckedBundle, BundleRefusal> checkUnitBundle (const LocalPath& path, bool force, bool listWithoutNumber)
{
    const auto& utf8Path = path.utf8;
    const juce::File file (juce::String::fromUTF8 (utf8Path.data(), static_cast<int> (utf8Path.size())));

    // Only a regular file: a FIFO would block, a device never end.
    std::unique_ptr<juce::InputStream> in (audio::openRegularFile (file));

    if (in == nullptr)
        return refusal (BundleProblem::unreadable, "couldn't read the bundle " + utf8Path
                                                   + (file.isDirectory() ? " (it is a folder)" : file.exists() ? "" : " (it does not exist)"));

    const auto size = in->getTotalLength();

    if (size < 0 || static_cast<uint64_t> (size) > maxBundleBytes)
        return refusal (BundleProblem::tooLarge, "the bundle " + utf8Path + " is larger than three device files can be");

    std::string bytes (static_cast<std::size_t> (size), '\0');

    if (in->read (bytes.data(), static_cast<int> (size)) != static_cast<int> (size) || ! in->isExhausted())
        return refusal (BundleProblem::unreadable, "couldn't read the bundle " + utf8Path + " whole");

    return checkUnitBundleBytes (bytes, force, listWithoutNumber);
}

bool listHoldsNoNumber (const CheckedBundle& bundle)
{
    return std::any_of (bundle.files.begin(), bundle.files.end(), [] (const BundleFile& file)
    {
        return file.kind == BundleFileKind::phoneList && isEmptyPhoneList (file.bytes);
    });
}

} // namespace vx40::jobs
