// Unit bundles: broken ones made by another program (Python's zipfile, run as
// a process) are each refused by the name of what is wrong with them, and a
// bundle this program writes reads back to the same bytes and manifest and
// is a ZIP that other tools list.

#include <jobs/UnitBundle.h>
#include <protocol/TransferLimits.h>

#include "ChildProcess.h"
#include "Mp3Fixtures.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vx40::test
{

namespace
{
    using jobs::BundleProblem;

    // Three CRLF lines: a comment and two numbers. The changedListByte case swaps "123" for "124"
    // in it, which occurs only in the first number. The length stays the same, so only the
    // checksum can give the change away. If you edit this text, keep "123" in it, or that case
    // builds an unspoilt bundle.
    const std::string list = "# Night shift\r\n+49 30 1234567\r\n+49 30 7654321\r\n";

    // Builds one bundle from the files in SOURCE, as a case says: the good one,
    // or one with a single thing wrong. The manifest is made from the files
    // before anything is spoilt, so that only the one fault shows. Names that
    // zipfile would not write (a NUL, bytes that are no UTF-8) are patched
    // into the finished file's bytes over a placeholder of the same length.
    const char* const bundleMaker = R"PY(
import hashlib, json, os, struct, sys, zipfile
case, out, source = sys.argv[1], sys.argv[2], sys.argv[3]
kinds = {"phone_numbers.txt": "phoneList", "gong.mp3": "gong", "gongR.mp3": "gong"}
files = {name: open(os.path.join(source, name), "rb").read() for name in kinds}

def describe(name, data, kind=None):
    return {"deviceName": name, "kind": kind or kinds.get(name, "phoneList"), "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest()}

manifest = {"format": 1, "made": "2027-01-01T12:00:00.000+01:00", "programVersion": "0.8.0",
            "reference": {"maker": "Orvek", "model": "VX40", "firmware": "2.1.7", "serialNumber": None},
            "files": [describe(n, d) for n, d in files.items()], "absent": []}
entries = dict(files)
extra = []          # more (name, bytes) entries after the device files
patches = []        # (placeholder, raw name bytes) for the finished file
sizes = {}          # name -> the uncompressed size its headers declare, patched in
methods = {}        # name -> the compression method its headers declare, patched in
crcs = {}           # name -> a value its headers' CRC-32 is XORed with
text = None         # the manifest's bytes, when not json.dumps(manifest)

def entry(name):
    for f in manifest["files"]:
        if f["deviceName"] == name:
            return f

if case == "good": pass
elif case == "extraEntryNotInManifest": extra.append(("notes.txt", b"ignored"))
elif case == "notZip":
    open(out, "wb").write(b"PK\x03\x04 this is no zip at all" * 10); sys.exit(0)
elif case == "emptyFile":
    open(out, "wb").write(b""); sys.exit(0)
elif case == "noManifest": text = False
elif case == "manifestSingleQuotes": text = b"{'format': 1}"
elif case == "manifestTrailingGarbage": text = json.dumps(manifest).encode() + b" x"
elif case == "manifestTwoValues": text = json.dumps(manifest).encode() + b"{}"
elif case == "manifestNaN": manifest["format"] = float("nan")
elif case == "manifestDuplicateKey": text = json.dumps(manifest).encode()[:-1] + b', "format": 1}'
elif case == "manifestNul": text = json.dumps(manifest).encode().replace(b'"made"', b'"ma\x00de"')
elif case == "manifestNotUtf8": text = json.dumps(manifest).encode().replace(b"Orvek", b"Orv\xffk")
elif case == "manifestOverlongUtf8": text = json.dumps(manifest).encode().replace(b"Orvek", b"Orv\xc1\xa5k")
elif case == "manifestTooLarge": text = json.dumps(manifest).encode() + b" " * 70000
elif case == "formatTooNew": manifest["format"] = 2; manifest["files"] = "changed in format 2"
elif case == "noFiles": del manifest["files"]
elif case == "formatNotANumber": manifest["format"] = "1"
elif case == "sizeNotANumber": entry("gong.mp3")["size"] = "5000"
elif case == "badChecksumText": entry("gong.mp3")["sha256"] = entry("gong.mp3")["sha256"].upper()
elif case == "noFileNamed":
    entries.clear(); manifest["files"] = []; manifest["absent"] = ["phone_numbers.txt", "gong.mp3", "gongR.mp3"]
elif case == "twoPhoneLists":
    entries["door.txt"] = entries["phone_numbers.txt"]
    manifest["files"].append(describe("door.txt", entries["door.txt"]))
elif case == "gongsOnly":
    del entries["phone_numbers.txt"]
    manifest["files"] = [f for f in manifest["files"] if f["kind"] == "gong"]; manifest["absent"] = ["phone_numbers.txt"]
elif case == "madeFromFiles":
    manifest["reference"] = {"maker": None, "model": None, "firmware": None, "serialNumber": None}
    manifest["model"] = "VX40"; manifest["madeFrom"] = "files"
elif case == "madeFromElsewhere": manifest["madeFrom"] = "stick"
elif case == "modelNotAString": manifest["model"] = 40
elif case == "heldAndAbsent": manifest["absent"] = ["gongR.mp3"]
elif case == "fileMissing": del entries["gongR.mp3"]
elif case == "sizeMismatch": entry("gong.mp3")["size"] += 1
elif case == "changedByte":
    data = bytearray(entries["gong.mp3"]); data[3000] ^= 0x01; entries["gong.mp3"] = bytes(data)
elif case == "changedListByte": entries["phone_numbers.txt"] = entries["phone_numbers.txt"].replace(b"123", b"124")
elif case == "dotDotEntry": extra.append(("../evil.txt", b"x"))
elif case == "dotDotInsideEntry": extra.append(("a/../../evil.txt", b"x"))
elif case == "absoluteEntry": extra.append(("/tmp/evil.txt", b"x"))
elif case == "backslashEntry": extra.append(("..\\evil.txt", b"x"))
elif case == "driveEntry": extra.append(("C:evil.txt", b"x"))
elif case == "nulInEntryName":
    extra.append(("gong.mp3Xevil", b"x")); patches.append((b"gong.mp3Xevil", b"gong.mp3\x00evil"))
elif case == "notUtf8EntryName":
    extra.append(("gongQ.mp3", b"x")); patches.append((b"gongQ.mp3", b"gong\xff.mp3"))
elif case == "duplicateEntry": extra.append(("gong.mp3", files["gongR.mp3"]))
elif case == "duplicateManifest": extra.append(("manifest.json", b"{}"))
elif case == "namedTwiceInManifest": manifest["files"].append(describe("gong.mp3", files["gong.mp3"]))
elif case == "listNamedAsPath":
    entries["sub/list.txt"] = entries.pop("phone_numbers.txt")
    entry("phone_numbers.txt")["deviceName"] = "sub/list.txt"
elif case == "listNameWithComma":
    entries["a,b.txt"] = entries.pop("phone_numbers.txt")
    entry("phone_numbers.txt")["deviceName"] = "a,b.txt"
elif case == "gongUnderOtherName":
    entries["door.mp3"] = entries.pop("gongR.mp3")
    entry("gongR.mp3")["deviceName"] = "door.mp3"
elif case == "listAsGong":
    entry("phone_numbers.txt")["kind"] = "gong"
elif case == "gongNotMp3":
    entries["gong.mp3"] = b"RIFF\x24\x00\x00\x00WAVEfmt " + bytes(3000)
    manifest["files"] = [describe(n, d) for n, d in entries.items()]
elif case in ("listWithNul", "listNotUtf8"):
    entries["phone_numbers.txt"] = b"+49 30 1\r\n\x00\r\n" if case == "listWithNul" else b"+49 30 1\r\n\xff\xfe\r\n"
    manifest["files"] = [describe(n, d) for n, d in entries.items()]
elif case == "hugeInManifest": entry("gong.mp3")["size"] = 70 * 1024 * 1024
elif case == "zipBomb":
    entries["gong.mp3"] = bytes(8 * 1024 * 1024)
    entry("gong.mp3")["size"] = len(files["gong.mp3"]); sizes["gong.mp3"] = len(files["gong.mp3"])
elif case == "entryEndsEarly":
    entry("phone_numbers.txt")["size"] += 100; sizes["phone_numbers.txt"] = entry("phone_numbers.txt")["size"]
elif case == "scriptNotInManifest": extra.append(("evil.sh", b"#!/bin/sh\nrm -rf ~\n"))
elif case == "secondGongNotInManifest": extra.append(("gong2.mp3", files["gong.mp3"]))
elif case == "gongInAFolder": extra.append(("sub/gong.mp3", files["gong.mp3"]))
elif case == "junkBomb":
    # 2 GiB of zeros in a couple of MB, declared as 10 bytes: raw deflate
    # segments that each reset the compressor (a full flush) are alike, so
    # one is repeated. Stored with a placeholder of its length, then patched
    # into a deflated entry.
    import zlib
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = c.compress(bytes(1 << 20)) + c.flush(zlib.Z_FULL_FLUSH)
    segment = c.compress(bytes(1 << 20)) + c.flush(zlib.Z_FULL_FLUSH)
    bomb = first + segment * 2047 + c.flush()
    extra.append(("junk.bin", b"J" * len(bomb))); patches.append((b"J" * len(bomb), bomb))
    methods["junk.bin"] = 8; sizes["junk.bin"] = 10
elif case == "wrongCrc": crcs["gongR.mp3"] = 0x00010000
elif case == "listCrcWrong": crcs["phone_numbers.txt"] = 1
elif case in ("listEmpty", "listCommentsOnly", "listBlankLines"):
    entries["phone_numbers.txt"] = {"listEmpty": b"", "listCommentsOnly": b"# none\r\n", "listBlankLines": b"\r\n  \r\n# x\n"}[case]
    manifest["files"] = [describe(n, d) for n, d in entries.items()]
elif case == "bundleTooLarge":
    with open(out, "wb") as f: f.truncate(int(sys.argv[4]) + 1)
    sys.exit(0)
else:
    sys.exit("unknown case " + case)

with zipfile.ZipFile(out, "w") as z:
    if text is not False:
        z.writestr(zipfile.ZipInfo("manifest.json"), text if text is not None else json.dumps(manifest), zipfile.ZIP_DEFLATED)
    for name, data in list(entries.items()) + extra:
        method = zipfile.ZIP_STORED if name.endswith(".mp3") and case != "zipBomb" else zipfile.ZIP_DEFLATED
        z.writestr(zipfile.ZipInfo(name), data, method)

raw = bytearray(open(out, "rb").read())
for placeholder, name in patches:
    assert len(placeholder) == len(name)
    raw = bytearray(bytes(raw).replace(placeholder, name))

def patch_headers(name, local_field, central_field, change):
    """Changes a field of the entry's local header and central directory record."""
    encoded = name.encode()
    for signature, field in ((b"PK\x03\x04", local_field), (b"PK\x01\x02", central_field)):
        name_at = 30 if signature == b"PK\x03\x04" else 46
        at = raw.find(signature)
        while at >= 0:
            length = struct.unpack_from("<H", raw, at + (26 if signature == b"PK\x03\x04" else 28))[0]
            if bytes(raw[at + name_at: at + name_at + length]) == encoded:
                change(at + field)
            at = raw.find(signature, at + 4)

for name, size in sizes.items():
    patch_headers(name, 22, 24, lambda at: struct.pack_into("<I", raw, at, size))
for name, method in methods.items():
    patch_headers(name, 8, 10, lambda at: struct.pack_into("<H", raw, at, method))
for name, flip in crcs.items():
    patch_headers(name, 14, 16, lambda at: struct.pack_into("<I", raw, at, struct.unpack_from("<I", raw, at)[0] ^ flip))
open(out, "wb").write(bytes(raw))
)PY";

    // Each test gets its own scratch directory holding the three device files that the Python
    // script reads. make() runs the script once per case name, so a test can ask for several
    // bundles, and the files under source stay as they were: the script spoils its copies in
    // memory or the finished bundle.
    class UnitBundles : public ::testing::Test
    {
    protected:
        // Writes the three files under the exact names the script's kinds table opens. A name
        // missing here makes the script stop with an error before it looks at the case, so every
        // bundle of the test would fail to be made.
        void SetUp() override
        {
            // The folder lies inside scratch and has to exist before the writes below, as opening
            // a file for writing doesn't create its parent directory.
            std::filesystem::create_directories (source);
            writeFileContents (source / "phone_numbers.txt", list);
            writeFileContents (source / "gong.mp3", gong);
            writeFileContents (source / "gongR.mp3", gongR);
        }

        /** The bundle of `name`, made by Python; its path. */
        std::string make (const std::string& name) const
        {
            // The case name is also the file name, so bundles of different cases can lie side by
            // side in scratch. Making the same case twice in one test gives the same path.
            const auto path = (scratch / (name + ".vx40unit")).string();
            ChildSetup setup;
            // With -c, Python's sys.argv[0] is "-c" itself, so the case name arrives as
            // sys.argv[1], the output path as [2], the source folder as [3] and the size limit as
            // [4]. The order must match the script's first lines. Only bundleTooLarge reads the
            // limit: it makes a file one byte longer, so the case follows jobs::maxBundleBytes
            // when that changes.
            setup.arguments = { "-c", bundleMaker, name, path, source.string(), std::to_string (jobs::maxBundleBytes) };
            const auto made = ChildProcess ("/usr/bin/python3", setup).wait();
            // An ASSERT macro can't be used here, since it returns without a value and this method
            // returns a string. A failed script is reported with its stderr, and the test goes on
            // with a path where there may be no bundle. A misspelt case name ends up here too: the
            // script exits with "unknown case" and a status other than 0.
            EXPECT_EQ (made.exitStatus, 0) << name << ": " << made.err;
            return path;
        }

        // Must stay the first member: source is built from it, and members are initialised in the
        // order they are declared. It is also destroyed last, after everything that refers to its
        // path.
        TemporaryDirectory scratch { "vx40-bundle" };
        const std::filesystem::path source = scratch / "files";
        // The changedByte case flips a bit of the byte at index 3000, so this data has to be
        // longer than that. It also has to differ from gongR, because duplicateEntry stores
        // gongR's bytes under the name gong.mp3 a second time.
        const std::string gong = mp3TestData (5000, 1);
        const std::string gongR = mp3TestData (3000, 2);
    };

    // Turns either result into one word, so that a table can hold the expected outcome as text and
    // a failed comparison shows the problem's name instead of a number. A refusal gives the name
    // of its problem, a checked bundle gives "accepted".
    std::string problemOf (const std::variant<jobs::CheckedBundle, jobs::BundleRefusal>& checked)
    {
        if (const auto* refused = std::get_if<jobs::BundleRefusal> (&checked))
            return jobs::bundleProblemName (refused->problem);

        return "accepted";
    }
}

// Runs the whole table through make() and checkUnitBundle(), with no leave given for a gong that
// isn't MP3 or a list without a number. A new case needs a branch in the script and a row here
// with the same name.
TEST_F (UnitBundles, EachBrokenBundleIsRefusedForWhatIsWrongWithIt)
{
    struct Case
    {
        // Selects the branch in the script, names the bundle file and labels the output when the
        // case fails.
        const char* name;
        const char* expected;   // a problem's name, or "accepted"
    };

    // Some rows also fix the order of the checks. formatTooNew has a "files" that is a string, so
    // the format must be judged before the rest of the manifest. hugeInManifest claims 70 MiB for
    // a small gong and must give tooLarge, not sizeMismatch. bundleTooLarge is all zeros and must
    // give tooLarge, not notZip. In zipBomb, 8 MiB of zeros sit behind headers and a manifest that
    // agree on the real gong's size, so only the inflated data shows the lie. In entryEndsEarly
    // both claim 100 bytes more than the list has.
    const Case cases[] = {
        { "good", "accepted" },
        { "extraEntryNotInManifest", "entryNotInManifest" },
        { "scriptNotInManifest", "entryNotInManifest" },
        { "secondGongNotInManifest", "entryNotInManifest" },
        { "gongInAFolder", "entryNotInManifest" },
        { "junkBomb", "entryNotInManifest" },   // refused by its name: never inflated
        { "wrongCrc", "entryCorrupt" },          // its SHA-256 is right
        { "listCrcWrong", "entryCorrupt" },
        { "listEmpty", "listWithoutNumber" },
        { "listCommentsOnly", "listWithoutNumber" },
        { "listBlankLines", "listWithoutNumber" },
        { "gongsOnly", "accepted" },
        { "madeFromFiles", "accepted" },
        { "notZip", "notZip" },
        { "emptyFile", "notZip" },
        { "noManifest", "noManifest" },
        { "manifestSingleQuotes", "manifestNotJson" },
        { "manifestTrailingGarbage", "manifestNotJson" },
        { "manifestTwoValues", "manifestNotJson" },
        { "manifestNaN", "manifestNotJson" },
        { "manifestDuplicateKey", "manifestNotJson" },
        { "manifestNul", "manifestNotJson" },
        { "manifestNotUtf8", "manifestNotUtf8" },
        { "manifestOverlongUtf8", "manifestNotUtf8" },
        { "manifestTooLarge", "manifestTooLarge" },
        { "formatTooNew", "formatTooNew" },
        { "noFiles", "manifestInvalid" },
        { "formatNotANumber", "manifestInvalid" },
        { "sizeNotANumber", "manifestInvalid" },
        { "badChecksumText", "manifestInvalid" },
        { "noFileNamed", "manifestInvalid" },
        { "twoPhoneLists", "manifestInvalid" },
        { "madeFromElsewhere", "manifestInvalid" },
        { "modelNotAString", "manifestInvalid" },
        { "heldAndAbsent", "manifestInvalid" },
        { "fileMissing", "fileMissing" },
        { "sizeMismatch", "sizeMismatch" },
        { "changedByte", "checksumMismatch" },
        { "changedListByte", "checksumMismatch" },
        { "dotDotEntry", "entryUnsafeName" },
        { "dotDotInsideEntry", "entryUnsafeName" },
        { "absoluteEntry", "entryUnsafeName" },
        { "backslashEntry", "entryUnsafeName" },
        { "driveEntry", "entryUnsafeName" },
        { "nulInEntryName", "entryUnsafeName" },
        { "notUtf8EntryName", "entryUnsafeName" },
        { "duplicateEntry", "entryDuplicate" },
        { "duplicateManifest", "entryDuplicate" },
        { "namedTwiceInManifest", "entryDuplicate" },
        { "listNamedAsPath", "badDeviceFileName" },
        { "listNameWithComma", "badDeviceFileName" },
        { "gongUnderOtherName", "badDeviceFileName" },
        { "listAsGong", "badDeviceFileName" },
        { "gongNotMp3", "notMp3" },
        { "listWithNul", "listNotText" },
        { "listNotUtf8", "listNotText" },
        { "hugeInManifest", "tooLarge" },
        { "zipBomb", "zipBomb" },
        { "entryEndsEarly", "entryCorrupt" },
        { "bundleTooLarge", "tooLarge" },
    };

    // The cases don't depend on each other: each has its own file, and the checks in the loop are
    // EXPECTs, so one wrong answer doesn't hide the ones after it.
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto path = make (testCase.name);
        // The false withholds the force that a later test tries out. The third argument is left at
        // its default, under which a list without a number is refused, as the three list rows of
        // the table expect.
        const auto checked = jobs::checkUnitBundle (jobs::LocalPath { path }, false);
        EXPECT_EQ (problemOf (checked), testCase.expected);

        if (const auto* refused = std::get_if<jobs::BundleRefusal> (&checked))
        {
            // A refusal carries a text as well as a problem. The text is only required not to be
            // empty, so its wording can change without touching this test.
            EXPECT_FALSE (refused->text.empty());
            // Puts the refusal texts into the test's output one below the other, with the case
            // names padded to 24 columns, so that they can be read through together.
            std::printf ("  %-24s %s\n", testCase.name, refused->text.c_str());
        }

        std::filesystem::remove (path);   // the large one is sparse, but no need to keep any
    }
}

TEST_F (UnitBundles, AManifestSaysWhatItIsForAndWhereItCameFromAndAnOlderOneIsForItsReferencesModel)
{
    // Made before "model" and "madeFrom" were there: from a unit, for its model.
    const auto older = jobs::checkUnitBundle (jobs::LocalPath { make ("good") }, false);
    // Has to be an ASSERT: std::get below throws std::bad_variant_access when the bundle was
    // refused, and the name of the problem would then not be shown.
    ASSERT_EQ (problemOf (older), "accepted");
    // A reference into older, which is why the result is kept in a variable. Taken from a
    // temporary it would dangle after this line.
    const auto& olderManifest = std::get<jobs::CheckedBundle> (older).manifest;
    // The script's good manifest has "model" only inside "reference", so the value here can only
    // have come from there. The missing "madeFrom" is likewise read as unit.
    EXPECT_EQ (olderManifest.model, std::optional<std::string> ("VX40"));
    EXPECT_EQ (olderManifest.madeFrom, jobs::BundleSource::unit);
    EXPECT_EQ (jobs::bundleOriginText (olderManifest), "made from a unit, for VX40");

    // The opposite of the first bundle: every field of "reference" is null and "model" stands at
    // the top level, so the model found below can't be the reference's.
    const auto fromFiles = jobs::checkUnitBundle (jobs::LocalPath { make ("madeFromFiles") }, false);
    ASSERT_EQ (problemOf (fromFiles), "accepted");
    const auto& manifest = std::get<jobs::CheckedBundle> (fromFiles).manifest;
    EXPECT_EQ (manifest.model, std::optional<std::string> ("VX40"));
    EXPECT_EQ (manifest.madeFrom, jobs::BundleSource::files);
    // The top-level model must not be copied into the reference: a bundle made from files has no
    // unit that it could describe.
    EXPECT_FALSE (manifest.reference.model.has_value());
    EXPECT_EQ (jobs::bundleOriginText (manifest), "made from files, for VX40");

    // Written and read back, the two stay what they were.
    jobs::UnitBundleContents contents;
    // The quotation marks have to be escaped in the manifest's JSON. Written as they are, they
    // would end the string early and the bundle would be refused when read back.
    contents.model = "VX40 \"plus\"";
    contents.madeFrom = jobs::BundleSource::files;
    contents.files = { { "gong.mp3", jobs::BundleFileKind::gong, gong } };
    // Together with the gong above, this accounts for each of the three device files once, either
    // held or absent. A name in both places is refused as manifestInvalid, as the heldAndAbsent
    // case shows.
    contents.absent = { "phone_numbers.txt", "gongR.mp3" };
    const auto path = (scratch / "made.vx40unit").string();
    ASSERT_TRUE (jobs::writeUnitBundle (jobs::LocalPath { path }, contents, "2027-01-01T13:26:40.000+01:00", "0.8.0").succeeded());
    const auto written = jobs::checkUnitBundle (jobs::LocalPath { path }, false);
    ASSERT_EQ (problemOf (written), "accepted");
    // Compares with the contents that were handed in, so the escaped quotation marks must come
    // back as plain ones.
    EXPECT_EQ (std::get<jobs::CheckedBundle> (written).manifest.model, contents.model);
    EXPECT_EQ (std::get<jobs::CheckedBundle> (written).manifest.madeFrom, jobs::BundleSource::files);
}

// The second argument of checkUnitBundle is the force. The first line shows what it lets through,
// and the others that a wrong checksum, a list that isn't text, a list without a number, a wrong
// CRC and an entry the manifest doesn't name are refused all the same.
TEST_F (UnitBundles, ForceLetsAGongThroughThatFailsTheMp3CheckAndNothingElse)
{
    // The script describes this gong in the manifest after spoiling it, so size and SHA-256 agree
    // with the bytes and the MP3 check is the only one left to fail.
    EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { make ("gongNotMp3") }, true)), "accepted");
    EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { make ("changedByte") }, true)), "checksumMismatch");
    EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { make ("listWithNul") }, true)), "listNotText");
    // The force doesn't cover an empty list. That has a leave of its own, the third argument,
    // which is not given here.
    EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { make ("listEmpty") }, true)), "listWithoutNumber");
    // Here and in the next line both leaves are given, and neither reaches as far as the ZIP's own
    // CRC or the rule that the manifest must name each entry.
    EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { make ("wrongCrc") }, true, true)), "entryCorrupt");
    EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { make ("scriptNotInManifest") }, true, true)), "entryNotInManifest");
}

// Checks the same file twice, first without and then with the third argument, so the different
// answers can only come from that argument.
TEST_F (UnitBundles, AListWithoutANumberPassesOnlyWhenThePersonHasSaidSo)
{
    for (const auto* name : { "listEmpty", "listCommentsOnly" })
    {
        SCOPED_TRACE (name);
        const auto path = make (name);
        EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { path }, false)), "listWithoutNumber");

        const auto checked = jobs::checkUnitBundle (jobs::LocalPath { path }, false, true);
        ASSERT_EQ (problemOf (checked), "accepted");
        // The list is the first file because the script writes its entries and its manifest in the
        // order of its kinds table, which starts with phone_numbers.txt. The bytes must come back
        // untouched: nothing for the empty list, and the comment with its CRLF for the other.
        EXPECT_EQ (std::get<jobs::CheckedBundle> (checked).files.front().bytes, name == std::string ("listEmpty") ? "" : "# none\r\n");
    }
}

TEST_F (UnitBundles, OnlyTheManifestsFilesAreGivenAndAFileThatIsNotThereIsRefused)
{
    const auto checked = jobs::checkUnitBundle (jobs::LocalPath { make ("good") }, false);
    ASSERT_EQ (problemOf (checked), "accepted");

    std::vector<std::string> names;
    for (const auto& file : std::get<jobs::CheckedBundle> (checked).files)
        names.push_back (file.deviceName);
    // Compares the order as well as the names. manifest.json is an entry of the ZIP too, but must
    // not turn up among the device files.
    EXPECT_EQ (names, (std::vector<std::string> { "phone_numbers.txt", "gong.mp3", "gongR.mp3" }));

    // Nothing was ever written at this path. The answer must be unreadable and not notZip, which
    // is what an existing but empty file gets in the table above.
    EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { (scratch / "none.vx40unit").string() }, false)), "unreadable");
    // A directory exists but can't be read as a file, and is refused in the same way as a missing
    // one.
    EXPECT_EQ (problemOf (jobs::checkUnitBundle (jobs::LocalPath { scratch.path().string() }, false)), "unreadable");
}

// Writes each bundle with writeUnitBundle() and then reads it three ways: with checkUnitBundle(),
// with Python's zipfile and with unzip. The last two matter because a mistake shared by the
// program's writer and reader would cancel itself out.
TEST_F (UnitBundles, AWrittenBundleReadsBackToTheSameBytesAndManifestAndOtherToolsListIt)
{
    struct Case
    {
        const char* name;
        std::vector<jobs::BundleFile> files;
        std::vector<std::string> absent;
    };

    // The second case has an empty list, which is a file that is held with no bytes, and a missing
    // gong, which is only named in absent. The two must not be mixed up on the way through the
    // bundle.
    const std::vector<Case> cases = {
        { "all three", { { "phone_numbers.txt", jobs::BundleFileKind::phoneList, list },
                         { "gong.mp3", jobs::BundleFileKind::gong, gong },
                         { "gongR.mp3", jobs::BundleFileKind::gong, gongR } }, {} },
        { "no second gong, an empty list", { { "phone_numbers.txt", jobs::BundleFileKind::phoneList, "" },
                                             { "gong.mp3", jobs::BundleFileKind::gong, gong } }, { "gongR.mp3" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        jobs::UnitBundleContents contents;
        // Only maker and firmware are set. The model stays without a value, which must become null
        // in the manifest and not an empty string; Python prints it as None further down.
        contents.reference.maker = "Orvek";
        contents.reference.firmware = "2.1.7 \"beta\"";   // quoted in the manifest
        contents.files = testCase.files;
        contents.absent = testCase.absent;

        // Both cases use the same path and nothing is removed in between, so the second write has
        // to replace the first case's bundle completely.
        const auto path = (scratch / "unit.vx40unit").string();
        ASSERT_TRUE (jobs::writeUnitBundle (jobs::LocalPath { path }, contents, "2027-01-01T13:26:40.000+01:00", "0.8.0").succeeded());

        // The empty list reads back too, once it is let through.
        const auto checked = jobs::checkUnitBundle (jobs::LocalPath { path }, false, true);
        ASSERT_EQ (problemOf (checked), "accepted");
        const auto& bundle = std::get<jobs::CheckedBundle> (checked);

        // An ASSERT, because the loop uses one index for the bundle's files, the manifest's files
        // and the case's files. It also means that all three must keep the order in which the
        // files were given.
        ASSERT_EQ (bundle.files.size(), testCase.files.size());
        for (std::size_t i = 0; i < bundle.files.size(); ++i)
        {
            EXPECT_EQ (bundle.files[i].deviceName, testCase.files[i].deviceName);
            EXPECT_EQ (bundle.files[i].kind, testCase.files[i].kind);
            // Compared inside EXPECT_TRUE, so a difference prints the file's name and not
            // thousands of bytes of MP3 data.
            EXPECT_TRUE (bundle.files[i].bytes == testCase.files[i].bytes) << bundle.files[i].deviceName;
            EXPECT_EQ (bundle.manifest.files[i].sha256, jobs::sha256Hex (testCase.files[i].bytes));
        }

        EXPECT_EQ (bundle.manifest.format, 1);
        EXPECT_EQ (bundle.manifest.made, "2027-01-01T13:26:40.000+01:00");
        EXPECT_EQ (bundle.manifest.programVersion, "0.8.0");
        EXPECT_TRUE (bundle.manifest.reference == contents.reference);
        EXPECT_EQ (bundle.manifest.absent, testCase.absent);

        // Python's zipfile finds every CRC right and the manifest strict JSON;
        // SHA-256 from hashlib, not from our own code.
        ChildSetup python;
        // The script ends with one line of four fields split by "|": the entry names in the ZIP's
        // order, the absent names, the firmware and the model. A failed assert or a constant such
        // as NaN in the manifest gives an exit status other than 0, with the reason on stderr.
        python.arguments = { "-c", R"PY(
import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
m = json.loads(z.read("manifest.json").decode("utf-8"), parse_constant=lambda c: sys.exit("not JSON: " + c))
for f in m["files"]:
    assert hashlib.sha256(z.read(f["deviceName"])).hexdigest() == f["sha256"], f["deviceName"]
print(" ".join(z.namelist()) + "|" + " ".join(m["absent"]) + "|" + m["reference"]["firmware"] + "|" + str(m["reference"]["model"]))
)PY", path };
        const auto listed = ChildProcess ("/usr/bin/python3", python).wait();
        ASSERT_EQ (listed.exitStatus, 0) << listed.err;

        // Builds the line Python should print, with the manifest as the first entry. The second
        // case gives: manifest.json phone_numbers.txt gong.mp3|gongR.mp3|2.1.7 "beta"|None. In the
        // first case nothing is absent, so two "|" stand next to each other.
        std::string expected = "manifest.json";
        for (const auto& file : testCase.files)
            expected += " " + file.deviceName;
        expected += "|";
        // Puts a space before every name but the first, as Python's join does. The first is
        // recognised by its value, not its position, so the names in a case's absent list have to
        // differ.
        for (const auto& name : testCase.absent)
            expected += (name == testCase.absent.front() ? "" : " ") + name;
        EXPECT_EQ (listed.out, expected + "|2.1.7 \"beta\"|None\n");

        // Debian's unzip lists it too, and finds it whole.
        ChildSetup unzip;
        // -t inflates each entry and checks its CRC without writing files, and -q keeps the output
        // short. unzip exits with 1 even for a mere warning, so the 0 expected below rules out
        // warnings too.
        unzip.arguments = { "-tq", path };
        const auto tested = ChildProcess ("/usr/bin/unzip", unzip).wait();
        EXPECT_EQ (tested.exitStatus, 0) << tested.out << tested.err;
    }
}

} // namespace vx40::test
