#pragma once

// manifest.json, the table of contents of a unit bundle (.vx40unit): which
// format it is, when and by which version of the program it was made, the
// unit it was taken from, and for each device file its name, kind, size and
// SHA-256, so that a bundle that was changed or cut is found out before
// anything of it goes to a unit. A file the reference unit did not have is
// named under "absent". What the bundle is for ("model") and where it came
// from ("madeFrom": "unit", or "files" for one made at the desk, whose
// "reference" then holds four nulls) were added later within format 1: a
// manifest without them was made from a unit, for its reference's model.
//
//   {"format":1,"made":"2027-01-01T13:26:40.000+01:00","programVersion":"0.8.0",
//    "reference":{"maker":"Orvek","model":"VX40","firmware":"2.1.7","serialNumber":null},
//    "model":"VX40","madeFrom":"unit",
//    "files":[{"deviceName":"phone_numbers.txt","kind":"phoneList","size":120,"sha256":"9f86..."},
//             {"deviceName":"gong.mp3","kind":"gong","size":51234,"sha256":"..."}],
//    "absent":["gongR.mp3"]}

#include <jobs/JsonWriter.h>
#include <jobs/StrictJson.h>
#include <protocol/UnitIdentity.h>

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace vx40::jobs
{

/** The manifest format this program writes, and the newest it reads. */
constexpr int64_t unitBundleFormat = 1;

/** The largest manifest read: a few hundred bytes are what one holds. */
constexpr uint64_t maxManifestBytes = 64 * 1024;

enum class BundleFileKind
{
    phoneList,   // "phoneList"
    gong         // "gong"
};

const char* bundleFileKindName (BundleFileKind kind);

/** Where a bundle's files came from. */
enum class BundleSource
{
    unit,    // "unit": read from its reference unit (unit save, Save unit...)
    files    // "files": local files put together at the desk (unit make, Save as unit bundle...)
};

const char* bundleSourceName (BundleSource source);

struct ManifestFile
{
    std::string deviceName;   // the file's name on the unit, and its entry's name in the ZIP
    BundleFileKind kind = BundleFileKind::phoneList;
    uint64_t size = 0;
    std::string sha256;       // 64 lowercase hex digits
};

struct UnitManifest
{
    int64_t format = unitBundleFormat;
    std::string made;             // ISO 8601 with its zone, as the job log writes time
    std::string programVersion;   // the version of the program that made it
    protocol::UnitIdentity reference;  // all unknown for a bundle made from files
    std::optional<std::string> model;  // the model the bundle is for; unknown when no unit said it
    BundleSource madeFrom = BundleSource::unit;
    std::vector<ManifestFile> files;
    std::vector<std::string> absent;   // device files the reference unit did not have
};

/** What a bundle is for and where it came from, in words: "made from files,
    for VX40", "made from a unit, for VX40" ("for an unknown model" when
    none was said). */
std::string bundleOriginText (const UnitManifest& manifest);

/** The manifest as one JSON object (JsonWriter), unknown identity fields as
    null. `addToFile`, when given, adds members to the entry of the manifest's
    file at `index` after its own (unit show --json adds what it found in the
    file): the manifest's fields are written here alone. */
JsonObject manifestObject (const UnitManifest& manifest,
                           const std::function<void (std::size_t index, JsonObject& entry)>& addToFile = nullptr);

/** The manifest as the bundle holds it: manifestObject's line. */
std::string manifestJson (const UnitManifest& manifest);

/** The unit identity's members added to `object` (maker, model, firmware,
    serialNumber), null for what is unknown: as the manifest, --json and the
    log write an identity. */
JsonObject& addIdentity (JsonObject& object, const protocol::UnitIdentity& identity);

/** What a manifest read back says, or why it is not one. */
struct ManifestReading
{
    std::optional<UnitManifest> manifest;
    bool formatTooNew = false;   // a format this program does not know yet
    std::string problem;         // what is missing or of the wrong type
};

/** The manifest in a strictly parsed JSON value. A format newer than
    unitBundleFormat is told as such before anything else is looked at: a
    later program may have changed every other field. */
ManifestReading readManifest (const JsonValue& json);

/** 64 lowercase hex digits: the SHA-256 of `bytes`. */
std::string sha256Hex (const std::string& bytes);

} // namespace vx40::jobs
