#include "ListDiff.h"

#include <algorithm>
#include <vector>

namespace vx40::jobs
{

namespace
{
    struct Line
    {
        std::string text;         // without its "\n"
        bool broken = true;       // ends with "\n"
    };

    std::vector<Line> linesOf (const std::string& text)
    {
        std::vector<Line> lines;
        std::size_t start = 0;

        while (start < text.size())
        {
            const auto end = text.find ('\n', start);

            if (end == std::string::npos)
            {
                lines.push_back ({ text.substr (start), false });
                break;
            }

            lines.push_back ({ text.substr (start, end - start), true });
            start = end + 1;
        }

        return lines;
    }

    bool sameLine (const Line& a, const Line& b)   { return a.text == b.text && a.broken == b.broken; }

    enum class Edit { keep, remove, add };

    /** The shortest edit from `a` to `b` (Myers' greedy algorithm, its
        path kept). Lists are a few hundred lines and differ in a few, so the
        path is short; past `maxDifferences` the rest is told as one change. */
    std::vector<Edit> shortestEdit (const std::vector<Line>& a, const std::vector<Line>& b)
    {
        const auto n = static_cast<long> (a.size());
        const auto m = static_cast<long> (b.size());
        const auto offset = n + m + 1;

        // The path keeps one row a difference: some 32 million numbers at most.
        const auto maxDifferences = std::min (4000L, 32'000'000L / (2 * offset + 1));
        std::vector<long> v (static_cast<std::size_t> (2 * offset + 1), 0);
        std::vector<std::vector<long>> trace;

        long found = -1;

        for (long d = 0; d <= std::min (n + m, maxDifferences) && found < 0; ++d)
        {
            trace.push_back (v);

            for (long k = -d; k <= d; k += 2)
            {
                auto& here = v[static_cast<std::size_t> (k + offset)];
                const auto down = k == -d || (k != d && v[static_cast<std::size_t> (k - 1 + offset)] < v[static_cast<std::size_t> (k + 1 + offset)]);
                auto x = down ? v[static_cast<std::size_t> (k + 1 + offset)] : v[static_cast<std::size_t> (k - 1 + offset)] + 1;
                auto y = x - k;

                while (x < n && y < m && sameLine (a[static_cast<std::size_t> (x)], b[static_cast<std::size_t> (y)]))
                    ++x, ++y;

                here = x;

                if (x >= n && y >= m)
                {
                    found = d;
                    break;
                }
            }
        }

        if (found < 0)
        {
            // Too different to be worth the search: every line removed, every line added.
            std::vector<Edit> edits (static_cast<std::size_t> (n), Edit::remove);
            edits.insert (edits.end(), static_cast<std::size_t> (m), Edit::add);
            return edits;
        }

        std::vector<Edit> edits;
        auto x = n, y = m;

        for (auto d = found; d > 0; --d)
        {
            const auto& before = trace[static_cast<std::size_t> (d)];
            const auto k = x - y;
            const auto down = k == -d || (k != d && before[static_cast<std::size_t> (k - 1 + offset)] < before[static_cast<std::size_t> (k + 1 + offset)]);
            const auto previousK = down ? k + 1 : k - 1;
            const auto previousX = before[static_cast<std::size_t> (previousK + offset)];
            const auto previousY = previousX - previousK;

            while (x > previousX && y > previousY)
            {
                edits.push_back (Edit::keep);
                --x, --y;
            }

            edits.push_back (down ? Edit::add : Edit::remove);
            x = previousX;
            y = previousY;
        }

        while (x > 0 && y > 0)
        {
            edits.push_back (Edit::keep);
            --x, --y;
        }

        std::reverse (edits.begin(), edits.end());
        return edits;
    }

    /** A line as a terminal may be given it: the list comes from a unit, and
        an escape sequence in it would move the cursor or retitle the window.
        Control characters but a tab (and a CR ending the line) are shown as
        \xNN, as are the C1 controls (U+0080 to U+009F). */
    std::string shown (const std::string& line)
    {
        std::string out;
        const auto hex = [&out] (unsigned char byte)
        {
            const char* digits = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        };

        for (std::size_t i = 0; i < line.size(); ++i)
        {
            const auto byte = static_cast<unsigned char> (line[i]);
            const auto next = i + 1 < line.size() ? static_cast<unsigned char> (line[i + 1]) : 0;

            if (byte == 0xC2 && next >= 0x80 && next <= 0x9F)
            {
                hex (byte);
                hex (next);
                ++i;
            }
            else if ((byte < 0x20 && byte != '\t' && ! (byte == '\r' && i + 1 == line.size())) || byte == 0x7F)
            {
                hex (byte);
            }
            else
            {
                out += static_cast<char> (byte);
            }
        }

        return out;
    }

    std::string range (long start, long count)
    {
        // diff's own convention: an empty range names the line before it.
        const auto first = count == 0 ? start : start + 1;
        return count == 1 ? std::to_string (first) : std::to_string (first) + "," + std::to_string (count);
    }
}

std::string unifiedDiff (const std::string& from, const std::string& to,
                         const std::string& fromLabel, const std::string& toLabel)
{
    if (from == to)
        return {};

    constexpr long context = 3;
    const auto a = linesOf (from);
    const auto b = linesOf (to);
    const auto edits = shortestEdit (a, b);

    // Where each edit stands in a and b.
    struct Step { Edit edit; long x; long y; };
    std::vector<Step> steps;
    long x = 0, y = 0;

    for (const auto edit : edits)
    {
        steps.push_back ({ edit, x, y });
        x += edit != Edit::add ? 1 : 0;
        y += edit != Edit::remove ? 1 : 0;
    }

    std::string out = "--- " + fromLabel + "\n+++ " + toLabel + "\n";
    const auto total = static_cast<long> (steps.size());
    long i = 0;

    while (i < total)
    {
        if (steps[static_cast<std::size_t> (i)].edit == Edit::keep)
        {
            ++i;
            continue;
        }

        // A hunk: from `context` lines before this change to `context` after
        // the last change that lies within twice that of the one before.
        const auto begin = std::max (0L, i - context);
        auto end = i;
        long lastChange = i;

        while (end < total)
        {
            if (steps[static_cast<std::size_t> (end)].edit != Edit::keep)
                lastChange = end;
            else if (end - lastChange > 2 * context)
                break;
            ++end;
        }

        end = std::min (total, lastChange + context + 1);

        long fromCount = 0, toCount = 0;
        for (auto j = begin; j < end; ++j)
        {
            fromCount += steps[static_cast<std::size_t> (j)].edit != Edit::add ? 1 : 0;
            toCount += steps[static_cast<std::size_t> (j)].edit != Edit::remove ? 1 : 0;
        }

        const auto& first = steps[static_cast<std::size_t> (begin)];
        out += "@@ -" + range (first.x, fromCount) + " +" + range (first.y, toCount) + " @@\n";

        for (auto j = begin; j < end; ++j)
        {
            const auto& step = steps[static_cast<std::size_t> (j)];
            const auto& line = step.edit == Edit::add ? b[static_cast<std::size_t> (step.y)] : a[static_cast<std::size_t> (step.x)];
            out += (step.edit == Edit::keep ? " " : step.edit == Edit::add ? "+" : "-") + shown (line.text) + "\n";

            if (! line.broken)
                out += "\\ No newline at end of file\n";
        }

        i = end;
    }

    return out;
}

} // namespace vx40::jobs
