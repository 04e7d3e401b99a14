#pragma once

// Where read-list and save-gong put what they read, decided from the command
// line alone before any device is asked, by one rule for -o and save-gong's
// FILE:
//
//   several devices            -o (or FILE) is a folder, made when missing, with
//                              one file per device (perDeviceFileName)
//   one device, "-"            standard output (not with --json, which takes it)
//   one device, a folder that  a folder, made when missing, with the file in it
//   exists or a path ending    named as with several devices
//   in '/' (or '\' on Windows)
//   one device, anything else  a file
//
// read-list without -o writes to standard output. The planner only looks at
// the file system through the view it is given and changes nothing; the
// command makes the folder and checks that it takes the files.

#include "Arguments.h"

#include <optional>
#include <string>
#include <vector>

namespace vx40::cli
{

/** What the planner may ask of the file system. */
class PathView
{
public:
    virtual ~PathView() = default;

    virtual bool exists (const std::string& utf8Path) const = 0;
    virtual bool isFolder (const std::string& utf8Path) const = 0;
};

/** The file system itself, asked and never changed. */
class FileSystemView : public PathView
{
public:
    bool exists (const std::string& utf8Path) const override;
    bool isFolder (const std::string& utf8Path) const override;
};

/** How paths are written: on Windows a '\' at the end also says "folder". */
enum class PathStyle
{
    posix,
    windows
};

#ifdef _WIN32
constexpr PathStyle nativePathStyle = PathStyle::windows;
#else
constexpr PathStyle nativePathStyle = PathStyle::posix;
#endif

struct DestinationRequest
{
    Command command = Command::readList;       // readList or saveGong
    std::optional<std::string> destination;    // -o or save-gong's FILE as typed; none: standard output
    bool json = false;
    std::vector<std::string> deviceFileNames;  // perDeviceFileName of each device, in the order of the devices
    std::string workingDirectory;              // absolute: relative paths are taken from here
    PathStyle style = nativePathStyle;
};

struct DestinationPlan
{
    enum class Kind
    {
        standardOutput,   // one device: its file's bytes on standard output
        files,            // `paths`
        wrongUsage        // `refusal` says why; exit status 2
    };

    Kind kind = Kind::wrongUsage;
    std::vector<std::string> paths;   // files: one absolute path per device, each a different one
    std::string folder;               // files into a folder: the folder (absolute); empty for one file
    bool makeFolder = false;          // the folder is not there yet
    std::string refusal;              // wrongUsage: one line without the program's name
};

/** The destinations of a read; asks `view` and nothing else. */
DestinationPlan planDestinations (const DestinationRequest& request, const PathView& view);

} // namespace vx40::cli
