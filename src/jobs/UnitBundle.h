#pragma once

// A unit bundle (.vx40unit): one unit's device files in one file, to be put
// on other units as they are. It is a plain ZIP that any unzip tool lists
// and unpacks: manifest.json (UnitManifest.h) and the device files under
// their device names, phone_numbers.txt and gong.mp3 / gongR.mp3 when the
// unit had them.
//
// A bundle comes from elsewhere (a mail, a stick), so it is checked whole
// before any port is opened: checkUnitBundle either gives its files' bytes
// and its manifest, or the first thing wrong with it, by a stable name for
// scripts and a text for a person. Nothing in it decides where anything is
// written: only the manifest's device names, checked, are used; an entry the
// manifest does not name refuses the bundle before any entry but the
// manifest is unpacked, and every entry read is checked against its CRC-32
// and the manifest's SHA-256.

#include <jobs/FileValues.h>
#include <jobs/UnitManifest.h>
#include <jobs/WriteResult.h>

#include <string>
#include <variant>
#include <vector>

namespace vx40::jobs
{

/** One device file in a bundle. */
struct BundleFile
{
    std::string deviceName;   // "phone_numbers.txt", "gong.mp3", "gongR.mp3"
    BundleFileKind kind = BundleFileKind::phoneList;
    std::string bytes;
};

/** What goes into a new bundle. */
struct UnitBundleContents
{
    protocol::UnitIdentity reference;     // all unknown for a bundle made from files
    std::optional<std::string> model;     // the model it is for; unset, a unit's bundle is for the reference's
    BundleSource madeFrom = BundleSource::unit;
    std::vector<BundleFile> files;
    std::vector<std::string> absent;   // the device files the unit did not have
};

/** The largest bundle file opened: three device files at their limit
    (maxTransferBytes each) and a megabyte for the manifest and the ZIP's own
    headers. The ZIP reader takes the whole central directory into memory, so
    a larger file is refused before it is opened. */
extern const uint64_t maxBundleBytes;

/** The manifest for `contents`: every file's size and SHA-256, made at `made`
    (ISO 8601 with zone) by `programVersion`. */
UnitManifest manifestFor (const UnitBundleContents& contents, const std::string& made, const std::string& programVersion);

/** The bundle's bytes: manifest.json first, then the files in the order given
    (the list deflated, the gongs stored: MP3 does not compress). */
std::string unitBundleBytes (const UnitManifest& manifest, const std::vector<BundleFile>& files);

/** Writes the bundle for `contents` to `path` (absolute), replacing a file
    there as a whole (a temporary file beside it, moved into place). */
WriteResult writeUnitBundle (const LocalPath& path, const UnitBundleContents& contents,
                             const std::string& made, const std::string& programVersion);

/** Why a bundle is refused. The names (bundleProblemName) are stable, for scripts. */
enum class BundleProblem
{
    unreadable,          // the bundle file cannot be read
    tooLarge,            // the bundle, or a file it names, is larger than allowed
    notZip,
    entryUnsafeName,     // an entry named "../x", "/x", "C:x", with "\", a NUL or not UTF-8
    entryDuplicate,      // two entries of one name, or a device file named twice
    noManifest,
    manifestTooLarge,    // over maxManifestBytes
    manifestNotUtf8,
    manifestNotJson,
    manifestInvalid,     // JSON, but not a manifest: a field missing or of the wrong type
    formatTooNew,
    badDeviceFileName,   // a name the device cannot take, or not the name of its kind
    fileMissing,         // a file of the manifest not in the ZIP
    sizeMismatch,        // its entry is of another size than the manifest says
    zipBomb,             // its entry inflates past the size it declares
    entryCorrupt,        // its entry cannot be inflated, ends early, or its CRC-32 differs
    checksumMismatch,    // its SHA-256 is not the manifest's
    notMp3,              // a gong that fails the MP3 check (unless forced)
    listNotText,         // the list is not UTF-8, or holds a NUL
    entryNotInManifest,  // an entry the manifest does not name (an unzip tool would unpack it too)
    listWithoutNumber    // the list holds no number: applied, it empties each unit's list (unless allowed)
};

const char* bundleProblemName (BundleProblem problem);

struct BundleRefusal
{
    BundleProblem problem = BundleProblem::notZip;
    std::string text;   // for a person, naming the file or entry: "gong.mp3 is not the file the manifest names (its SHA-256 differs)"
};

/** A bundle that passed every check: its manifest, and its files' bytes in the manifest's order. */
struct CheckedBundle
{
    UnitManifest manifest;
    std::vector<BundleFile> files;
    std::string sha256;   // of the bundle file's bytes, as the log and the report name the bundle
};

/** Checks the bundle's bytes. `force` lets through a gong that fails the MP3
    check (as write-gong --force does); `listWithoutNumber` a list that holds
    no number (jobs::isEmptyPhoneList, write-list's own check), once the
    person has said so (vx40ctl's --force, the window's question); nothing
    else is ever let through. */
std::variant<CheckedBundle, BundleRefusal> checkUnitBundleBytes (const std::string& bytes, bool force,
                                                                 bool listWithoutNumber = false);

/** Checks the bundle file at `path`: its size before it is read, then its bytes. */
std::variant<CheckedBundle, BundleRefusal> checkUnitBundle (const LocalPath& path, bool force,
                                                            bool listWithoutNumber = false);

/** True when the bundle holds a list and that list holds no number
    (jobs::isEmptyPhoneList): applied, it empties every unit's list. */
bool listHoldsNoNumber (const CheckedBundle& bundle);

} // namespace vx40::jobs
