// The manual pages against what they are made from: every command and option
// of vx40ctl's table in its page and no option that the table lacks, every
// option of the simulator in its page, every menu item, key and kept file of
// the window in its page; and `man --warnings` quiet on the pages as built.

#include "ChildProcess.h"

#include <ManualPages.h>
#include <Roff.h>
#include <SimulatorCommandLine.h>
#include <cli/CommandTable.h>
#include <ui/Commands.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace vx40::test
{

namespace
{
    const manual::PageFacts facts { "9.9.9", "2030-01-01" };

    /** An option as the page spells it: every hyphen a roff minus. */
    std::string inRoff (const std::string& text)
    {
        return std::regex_replace (text, std::regex ("-"), "\\-");
    }

    /** The options a stretch of a page names: "\-\-port", and "\-o" after a blank or a bracket. */
    std::set<std::string> optionsNamed (const std::string& roff)
    {
        std::set<std::string> names;
        const std::regex option (R"((\\-\\-[a-z]+(?:\\-[a-z]+)*)|(?:^|[ \[(|])(\\-[a-z])\b)");

        for (std::sregex_iterator m (roff.begin(), roff.end(), option), none; m != none; ++m)
            names.insert (std::regex_replace ((*m)[1].matched ? (*m)[1].str() : (*m)[2].str(), std::regex (R"(\\-)"), "-"));

        return names;
    }

    /** The text of a page from `start` to the next line that begins with any of `ends`. */
    std::string section (const std::string& page, const std::string& start, const std::vector<std::string>& ends)
    {
        const auto begin = page.find ("\n" + start + "\n");
        if (begin == std::string::npos)
            return {};

        auto end = std::string::npos;
        for (const auto& e : ends)
            end = std::min (end, page.find ("\n" + e, begin + 1));

        return page.substr (begin, end == std::string::npos ? std::string::npos : end - begin);
    }
}

TEST (ManualPages, Vx40ctlsPageHasEveryCommandWithItsOptionsAndNoOther)
{
    const auto page = manual::vx40ctlPage (facts);

    std::set<std::string> known;
    for (const auto& option : cli::allOptions())
    {
        known.insert (option.name);
        if (option.shortName != nullptr)
            known.insert (option.shortName);
    }

    for (const auto& name : optionsNamed (page))
        EXPECT_TRUE (known.count (name)) << name << " is in the page, not in the table";

    for (const auto& row : cli::commandTable())
    {
        SCOPED_TRACE (row.name);
        const auto text = section (page, ".SS " + inRoff (row.name), { ".SS ", ".SH " });
        ASSERT_FALSE (text.empty());

        std::set<std::string> taken { "--help" };
        for (const auto& option : row.options)
        {
            taken.insert (option.option->name);
            if (option.option->shortName != nullptr)
                taken.insert (option.option->shortName);

            EXPECT_NE (text.find (inRoff (option.option->name)), std::string::npos) << option.option->name;
        }

        for (const auto& name : optionsNamed (text))
            EXPECT_TRUE (taken.count (name)) << name << " is in the section of a command that does not take it";
    }
}

TEST (ManualPages, TheSimulatorsPageHasEveryOptionAndNoOther)
{
    const auto page = manual::simulatorPage (facts);
    const auto options = section (page, ".SH OPTIONS", { ".SH " });

    std::set<std::string> known { "--help", "-h" };
    for (const auto& option : sim::simulatorOptions())
    {
        known.insert (option.name);
        EXPECT_NE (options.find (inRoff (option.name)), std::string::npos) << option.name;

        if (option.alias != nullptr)
        {
            known.insert (option.alias);
            EXPECT_NE (options.find (inRoff (option.alias)), std::string::npos) << option.alias;
        }
    }

    for (const auto& name : optionsNamed (page))
        EXPECT_TRUE (known.count (name)) << name << " is in the page, not among the simulator's options";

    // The default link's folder is the user's, not the one of whoever built the page.
    EXPECT_NE (options.find ("$XDG_RUNTIME_DIR/vx40\\-ports/VX40_AT_PORT"), std::string::npos);
}

TEST (ManualPages, TheWindowsPageHasEveryMenuItemKeyAndKeptFile)
{
    const auto page = manual::windowPage (facts);
    const auto keys = section (page, ".SH KEYS", { ".SH " });

    for (const auto& command : ui::commandTable())
    {
        SCOPED_TRACE (command.name);

        if (command.menu != ui::Menu::none)
        {
            const auto menu = section (page, ".SS " + ui::menuTitle (command.menu).toStdString(), { ".SS ", ".SH " });
            EXPECT_NE (menu.find ("\\fB" + manual::roffLine (command.name) + "\\fR"), std::string::npos);
        }

        for (const auto& key : command.keys)
            EXPECT_NE (keys.find (manual::roffLine (ui::keyText (key).toStdString())), std::string::npos)
                << ui::keyText (key);
    }

    const auto files = section (page, ".SH FILES", { ".SH " });
    for (const auto& file : ui::windowDescription().files)
        EXPECT_NE (files.find (manual::roffLine (file.path)), std::string::npos) << file.path;
}

TEST (ManualPages, ManSaysNothingAgainstThePagesAsBuilt)
{
    if (! std::filesystem::exists ("/usr/bin/man"))
        GTEST_SKIP() << "man is not installed";

    // In a UTF-8 locale and in the C locale, whose output has ASCII only.
    for (const auto* locale : { "C.UTF-8", "C" })
    for (const auto* page : { "vx40ctl.1.gz", "vx40-configurator.1.gz", "vx40-sim.1.gz" })
    {
        SCOPED_TRACE (std::string (page) + " in " + locale);
        const auto path = std::string (VX40_MANUAL_DIR) + "/" + page;
        ASSERT_TRUE (std::filesystem::exists (path));

        ChildSetup setup;
        setup.arguments = { "--warnings", "-l", path };
        setup.environment["MANWIDTH"] = "80";
        setup.environment["LC_ALL"] = locale;
        const auto shown = runChild ("/usr/bin/man", setup);

        EXPECT_EQ (shown.exitStatus, 0);
        EXPECT_EQ (shown.err, "");
        EXPECT_NE (shown.out.find ("NAME"), std::string::npos);
    }
}

TEST (ManualPages, RoffLinesKeepTheirTextFromBeingRequests)
{
    struct Case
    {
        std::string text, roff;
    };

    const std::vector<Case> cases = {
        { "--port NAME",       "\\-\\-port NAME" },
        { ".vx40unit files",   "\\&.vx40unit files" },
        { "'quoted' start",    "\\&'quoted' start" },
        { "C:\\path",          "C:\\epath" },
        { "History\xe2\x80\xa6", "History..." },
        { "caf\xc3\xa9",         "caf\\[u00E9]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (manual::roffLine (c.text), c.roff) << c.text;
}

} // namespace vx40::test
