// The fit-out report from job log records: which record stands for each unit,
// which are left out, the summary's words, and the times it takes.

#include <jobs/FitOutReport.h>
#include <jobs/UnitJobs.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace vx40::jobs
{
namespace
{
    const std::string sha (char c)   { return std::string (64, c); }

    JobRecord unitJob (const std::string& time, const std::optional<std::string>& serial, const std::string& outcome,
                       std::vector<std::string> fates, const std::string& bundle = "/srv/site-a.vx40unit")
    {
        JobRecord r;
        r.time = time;
        r.portIdentity = "/dev/serial/by-id/usb-Orvek_" + serial.value_or ("none") + "-if02-port0";
        r.portName = "VX40 AT PORT (ttyUSB0)";
        r.job = "apply-unit";
        r.localFile = bundle;
        r.outcome = outcome;
        r.status = outcome == "succeeded" ? "Unit applied" : "ERROR: couldn't apply the unit: gong.mp3: cut";
        r.unit = protocol::UnitIdentity { "Orvek", "VX40", "2.1.7", serial };
        const char* const names[] = { "phone_numbers.txt", "gong.mp3", "gongR.mp3" };
        for (std::size_t i = 0; i < fates.size(); ++i)
            r.files.push_back ({ names[i], fates[i], 1000u + i, sha (static_cast<char> ('a' + i)) });
        r.bundleSha256 = sha ('f');
        return r;
    }

    std::string rowsOf (const FitOutReport& report)
    {
        std::string text;
        for (const auto& row : report.rows)
            text += (text.empty() ? "" : "; ") + row.unit + (row.bySerialNumber ? "" : " (port)") + " " + row.latest.time.substr (11, 5)
                  + " " + reportOutcomeWords (row);
        return text;
    }
}

TEST (FitOutReport, IsoTimesAreADateOrADateAndTimeWithAnOptionalZone)
{
    const auto local = [] (int y, int mo, int d, int h, int mi, int s, int ms)
    {
        return juce::Time (y, mo - 1, d, h, mi, s, ms, true).toMilliseconds();
    };
    const auto utc = [] (int y, int mo, int d, int h, int mi, int s, int ms)
    {
        return juce::Time (y, mo - 1, d, h, mi, s, ms, false).toMilliseconds();
    };

    const struct { const char* text; bool endOfDate; std::optional<int64_t> expected; } cases[] = {
        { "2027-01-03", false, local (2027, 1, 3, 0, 0, 0, 0) },
        { "2027-01-03", true, local (2027, 1, 4, 0, 0, 0, 0) },
        { "2026-12-31", true, local (2027, 1, 1, 0, 0, 0, 0) },
        { "2024-02-29", true, local (2024, 3, 1, 0, 0, 0, 0) },
        { "2027-01-03T14:30", true, local (2027, 1, 3, 14, 30, 0, 0) },
        { "2027-01-03 14:30:15", false, local (2027, 1, 3, 14, 30, 15, 0) },
        { "2027-01-03T14:30:15.25", false, local (2027, 1, 3, 14, 30, 15, 250) },
        { "2027-01-03T14:30:15.250Z", false, utc (2027, 1, 3, 14, 30, 15, 250) },
        { "2026-12-16T17:02:11.250+01:00", false, utc (2026, 12, 16, 16, 2, 11, 250) },
        { "2026-03-29T02:30:00.000-03:30", false, utc (2026, 3, 29, 6, 0, 0, 0) },
        { "2027-01-03T14:30+0530", false, utc (2027, 1, 3, 9, 0, 0, 0) },
        { "2027-01-03T14:30-02", false, utc (2027, 1, 3, 16, 30, 0, 0) },
        { "", false, std::nullopt },
        { "yesterday", false, std::nullopt },
        { "2027-1-3", false, std::nullopt },
        { "2027-02-29", false, std::nullopt },
        { "2027-13-01", false, std::nullopt },
        { "2027-01-03T25:00", false, std::nullopt },
        { "2027-01-03T14", false, std::nullopt },
        { "2027-01-03T14:30:15.", false, std::nullopt },
        { "2027-01-03T14:30+1", false, std::nullopt },
        { "2027-01-03T14:30 Z", false, std::nullopt },
        { "2027-01-03X", false, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (isoTimeMilliseconds (c.text, c.endOfDate), c.expected);
    }
}

TEST (FitOutReport, EachUnitIsShownByItsLatestApplyOrCheckWithinTheBundleAndSpan)
{
    std::vector<JobRecord> log {
        unitJob ("2027-01-02T09:00:00.000+00:00", "SN1", "succeeded", { "checked", "checked", "leftAsIs" }),
        unitJob ("2027-01-02T10:00:00.000+00:00", "SN2", "succeeded", { "checked", "checked", "leftAsIs" }),
        // SN1 again later, cut off: its latest says it failed.
        unitJob ("2027-01-02T11:00:00.000+00:00", "SN1", "transferFailed", { "checked", "incomplete", "leftAsIs" }),
        // No serial number: by its port, kept apart from a unit whose serial number is that text.
        unitJob ("2027-01-02T12:00:00.000+00:00", std::nullopt, "succeeded", { "written", "written", "leftAsIs" }),
        unitJob ("2027-01-02T12:30:00.000+00:00", std::nullopt, "succeeded", { "wouldWrite", "wouldWrite", "leftAsIs" }, "/srv/other.vx40unit"),
        // Another bundle, and a save of the reference: neither is site-a's fit-out.
        unitJob ("2027-01-03T08:00:00.000+00:00", "SN3", "succeeded", { "checked", "checked", "checked" }, "/srv/other.vx40unit"),
    };
    auto save = unitJob ("2027-01-03T09:00:00.000+00:00", "REF", "succeeded", { "read", "read", "read" });
    save.job = jobKindName (JobKind::saveUnit);
    log.push_back (save);

    // A check (unit check) that found the unit as the bundle has it.
    auto check = unitJob ("2027-01-03T10:00:00.000+00:00", "SN4", "succeeded", { "same", "same", "leftAsIs" });
    check.job = "check-unit";
    log.push_back (check);

    auto byPath = bundleFilter ("/srv/site-a.vx40unit");   // not there: found by its path
    EXPECT_EQ (byPath.bundleSha256, "");

    const auto all = fitOutReport (log, byPath, "all jobs");
    EXPECT_EQ (rowsOf (all), "SN1 11:00 FAILED: ERROR: couldn't apply the unit: gong.mp3: cut; SN2 10:00 holds the bundle, checked; "
                             "SN4 10:00 holds the bundle, checked; "
                             "/dev/serial/by-id/usb-Orvek_none-if02-port0 (port) 12:00 holds the bundle, not read back");
    EXPECT_EQ (all.summary, "3 of 4 units hold site-a.vx40unit, 2 of them checked");
    EXPECT_EQ (all.bundleName, "site-a.vx40unit");

    // The same bundle by its bytes, wherever it was applied from.
    ReportFilter bySha;
    bySha.bundleSha256 = sha ('f');
    bySha.bundlePath = "/elsewhere/site-a.vx40unit";
    EXPECT_EQ (fitOutReport (log, bySha, "").rows.size(), 5u);   // SN1, SN2, SN3, SN4 and the unit without one

    // Only the jobs that ended on the 2nd, before SN1 was cut.
    auto span = byPath;
    span.since = isoTimeMilliseconds ("2027-01-02T00:00Z");
    span.until = isoTimeMilliseconds ("2027-01-02T11:00Z");
    const auto early = fitOutReport (log, span, "");
    EXPECT_EQ (rowsOf (early), "SN1 09:00 holds the bundle, checked; SN2 10:00 holds the bundle, checked");
    EXPECT_EQ (early.summary, "2 of 2 units hold site-a.vx40unit, checked");

    // Every bundle: the rows' bundles differ, so the summary names none; the
    // unit without a serial number was last tried dry with the other bundle.
    const auto everything = fitOutReport (log, {}, "");
    EXPECT_EQ (everything.rows.size(), 5u);
    EXPECT_EQ (everything.rows.back().latest.time.substr (11, 5), "12:30");
    EXPECT_EQ (reportOutcomeWords (everything.rows.back()), "does not hold the bundle");
    EXPECT_EQ (everything.summary, "3 of 5 units hold the bundle last put on them, checked");

    EXPECT_EQ (fitOutReport ({}, byPath, "").summary, "No unit was applied or checked with site-a.vx40unit");
    EXPECT_EQ (fitOutReport ({ log[1] }, byPath, "").summary, "1 of 1 unit holds site-a.vx40unit, checked");
}

TEST (FitOutReport, ControlAndDirectionCharactersAreShownAsEscapes)
{
    EXPECT_EQ (reportVisibleText ("plain K\xc3\xb6ln \xe6\x9d\xb1"), "plain K\xc3\xb6ln \xe6\x9d\xb1");
    EXPECT_EQ (reportVisibleText ("a\nb\rc\x1b[31m\x7f"), "a\\nb\\rc\\x1b[31m\\x7f");
    EXPECT_EQ (reportVisibleText ("x\xc2\x85y\xe2\x80\xaetxt.exe \xe2\x81\xa6z\xd8\x9c \xe2\x80\x8e."), "x\\u0085y\\u202etxt.exe \\u2066z\\u061c \\u200e.");
    EXPECT_EQ (reportVisibleText ("bad \xff byte"), "bad \\xff byte");
}

TEST (FitOutReport, WhatAUnitSaidIsWrittenIntoThePageAsTextNeverAsMarkup)
{
    // A unit's serial number is whatever the unit answered: a hostile one must not become part of the page.
    const auto said = std::string ("<script>alert('x')</script> & \"q\"");
    const auto report = fitOutReport ({ unitJob ("2027-01-03T10:00:00.000Z", said, "succeeded", { "checked" }) }, {}, "all jobs");
    ASSERT_EQ (report.rows.size(), 1u);

    const auto page = fitOutReportHtml (report, "2027-01-03 11:00");
    EXPECT_EQ (page.find ("<script>alert"), std::string::npos);
    EXPECT_NE (page.find ("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;"), std::string::npos) << page;
}

} // namespace vx40::jobs
