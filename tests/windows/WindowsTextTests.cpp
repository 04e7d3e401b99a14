// A path beyond the Basic Multilingual Plane on Windows: the job log, whose
// UTF-8 path reaches CreateFileW through the one text converter, lands in
// the folder Windows' own wide calls name, and reads back.

#include <jobs/JobLog.h>
#include <serial/TextConversion.h>

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace vx40::test
{

TEST (WindowsText, TheJobLogGoesToAFolderWhoseNameHoldsACharacterBeyondTheBmp)
{
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT (::GetTempPathW (MAX_PATH, temp), 0u);

    // U+1F514 (a bell) takes a surrogate pair in UTF-16 and four bytes in UTF-8.
    const std::wstring folder = std::wstring (temp) + L"vx40 \U0001F514 " + std::to_wstring (::GetCurrentProcessId());
    ASSERT_TRUE (::CreateDirectoryW (folder.c_str(), nullptr) != 0);

    const std::wstring logPath = folder + L"\\jobs.log";
    const jobs::JobLog log (serial::text::toUtf8 (logPath));
    EXPECT_NE (log.path().find ("\xF0\x9F\x94\x94"), std::string::npos);

    jobs::JobRecord record;
    record.time = jobs::timestampNow();
    record.job = "write-gong";
    record.deviceFile = "gong.mp3";
    record.localFile = serial::text::toUtf8 (folder + L"\\\U0001F514.mp3");
    record.outcome = "succeeded";
    record.status = "Gong file written";
    ASSERT_TRUE (log.append (record));

    // Windows names the same file with the wide path written in the source.
    EXPECT_NE (::GetFileAttributesW (logPath.c_str()), INVALID_FILE_ATTRIBUTES);

    const auto records = log.last (1);
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].localFile, record.localFile);
    EXPECT_EQ (serial::text::utf8ToWide (records[0].localFile), folder + L"\\\U0001F514.mp3");

    ::DeleteFileW (logPath.c_str());
    ::DeleteFileW ((logPath + L".lock").c_str());
    ::RemoveDirectoryW (folder.c_str());
}

} // namespace vx40::test
