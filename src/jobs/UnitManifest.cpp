#include "UnitManifest.h"

#include "JsonWriter.h"

#include <juce_cryptography/juce_cryptography.h>

namespace vx40::jobs
{

namespace
{
    using Type = JsonValue::Type;


    struct Wrong
    {
        std::string what;
    };

    const JsonValue& required (const JsonValue& object, const char* key, Type type, const std::string& where)
    {
        const auto* value = object.member (key);

        if (value == nullptr)
            throw Wrong { where + " has no \"" + key + "\"" };

        if (value->type != type)
            throw Wrong { where + "'s \"" + key + "\" is of the wrong type" };

        return *value;
    }

    bool isSha256Hex (const std::string& text)
    {
        return text.size() == 64
            && text.find_first_not_of ("0123456789abcdef") == std::string::npos;
    }
}

const char* bundleFileKindName (BundleFileKind kind)
{
    return kind == BundleFileKind::gong ? "gong" : "phoneList";
}

const char* bundleSourceName (BundleSource source)
{
    return source == BundleSource::files ? "files" : "unit";
}

std::string bundleOriginText (const UnitManifest& manifest)
{
    return std::string (manifest.madeFrom == BundleSource::files ? "made from files" : "made from a unit")
         + (manifest.model.has_value() ? ", for " + *manifest.model : std::string (", for an unknown model"));
}

JsonObject& addIdentity (JsonObject& object, const protocol::UnitIdentity& identity)
{
    for (const auto& field : protocol::identityFields())
    {
        const auto& value = identity.*field.member;

        if (value.has_value())
            object.add (field.key, *value);
        else
            object.addNull (field.key);
    }

    return object;
}

JsonObject manifestObject (const UnitManifest& manifest,
                           const std::function<void (std::size_t index, JsonObject& entry)>& addToFile)
{
    // The manifest's arrays have no space after their commas, as every
    // bundle made so far holds them.
    JsonArray files (JsonSpacing::compact);

    for (std::size_t i = 0; i < manifest.files.size(); ++i)
    {
        const auto& file = manifest.files[i];
        JsonObject entry;
        entry.add ("deviceName", file.deviceName)
             .add ("kind", bundleFileKindName (file.kind))
             .add ("size", file.size)
             .add ("sha256", file.sha256);

        if (addToFile != nullptr)
            addToFile (i, entry);

        files.add (entry);
    }

    JsonArray absent (JsonSpacing::compact);

    for (const auto& name : manifest.absent)
        absent.add (name);

    JsonObject reference;
    addIdentity (reference, manifest.reference);

    JsonObject object;
    object.add ("format", manifest.format)
          .add ("made", manifest.made)
          .add ("programVersion", manifest.programVersion)
          .add ("reference", reference);

    if (manifest.model.has_value())
        object.add ("model", *manifest.model);
    else
        object.addNull ("model");

    object.add ("madeFrom", bundleSourceName (manifest.madeFrom))
          .add ("files", files)
          .add ("absent", absent);
    return object;
}

std::string manifestJson (const UnitManifest& manifest)
{
    return manifestObject (manifest).line();
}

ManifestReading readManifest (const JsonValue& json)
{
    ManifestReading reading;

    try
    {
        if (json.type != Type::object)
            throw Wrong { "the manifest is not a JSON object" };

        const auto& format = required (json, "format", Type::number, "the manifest");

        if (! format.integer.has_value() || *format.integer < 1)
            throw Wrong { "the manifest's format is not a whole number from 1" };

        if (*format.integer > unitBundleFormat)
        {
            reading.formatTooNew = true;
            reading.problem = "the bundle's format " + std::to_string (*format.integer)
                            + " is newer than this program reads (" + std::to_string (unitBundleFormat)
                            + "): a newer version of the configurator made it";
            return reading;
        }

        UnitManifest manifest;
        manifest.format = *format.integer;
        manifest.made = required (json, "made", Type::string, "the manifest").text;
        manifest.programVersion = required (json, "programVersion", Type::string, "the manifest").text;

        const auto& reference = required (json, "reference", Type::object, "the manifest");

        for (const auto& field : protocol::identityFields())
        {
            const auto* value = reference.member (field.key);

            if (value == nullptr || (value->type != Type::string && value->type != Type::null))
                throw Wrong { std::string ("the reference unit's \"") + field.key + "\" is missing or not a string or null" };

            if (value->type == Type::string)
                manifest.reference.*field.member = value->text;
        }

        // Bundles made before these two were there came from a unit, for its model.
        manifest.model = manifest.reference.model;

        if (const auto* model = json.member ("model"))
        {
            if (model->type != Type::string && model->type != Type::null)
                throw Wrong { "the manifest's \"model\" is not a string or null" };

            manifest.model = model->type == Type::string ? std::optional<std::string> (model->text) : std::nullopt;
        }

        if (const auto* madeFrom = json.member ("madeFrom"))
        {
            if (madeFrom->type != Type::string || (madeFrom->text != "unit" && madeFrom->text != "files"))
                throw Wrong { "the manifest's \"madeFrom\" is neither \"unit\" nor \"files\"" };

            manifest.madeFrom = madeFrom->text == "files" ? BundleSource::files : BundleSource::unit;
        }

        for (const auto& entry : required (json, "files", Type::array, "the manifest").items)
        {
            if (entry.type != Type::object)
                throw Wrong { "a file of the manifest is not a JSON object" };

            ManifestFile file;
            file.deviceName = required (entry, "deviceName", Type::string, "a file of the manifest").text;

            const auto where = "the manifest's " + file.deviceName;
            const auto& kind = required (entry, "kind", Type::string, where).text;

            if (kind == "gong")
                file.kind = BundleFileKind::gong;
            else if (kind != "phoneList")
                throw Wrong { where + " is of an unknown kind, \"" + kind + "\"" };

            const auto& size = required (entry, "size", Type::number, where);

            if (! size.integer.has_value() || *size.integer < 0)
                throw Wrong { where + "'s size is not a whole number from 0" };

            file.size = static_cast<uint64_t> (*size.integer);
            file.sha256 = required (entry, "sha256", Type::string, where).text;

            if (! isSha256Hex (file.sha256))
                throw Wrong { where + "'s sha256 is not 64 lowercase hex digits" };

            manifest.files.push_back (std::move (file));
        }

        for (const auto& name : required (json, "absent", Type::array, "the manifest").items)
        {
            if (name.type != Type::string)
                throw Wrong { "a name under \"absent\" is not a string" };

            manifest.absent.push_back (name.text);
        }

        reading.manifest = std::move (manifest);
    }
    catch (const Wrong& wrong)
    {
        reading.problem = wrong.what;
    }

    return reading;
}

std::string sha256Hex (const std::string& bytes)
{
    return juce::SHA256 (bytes.data(), bytes.size()).toHexString().toStdString();
}

} // namespace vx40::jobs
