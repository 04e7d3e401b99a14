// Tests of the device model on its own, where the time is what the test
// passes in: what the simulator's driver relies on and a pseudo-terminal
// shows only after seconds of waiting (a write's data time-out, an answer
// nobody took off the line).

#include "DeviceModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vx40::test
{

namespace
{

using namespace std::chrono_literals;
using sim::DeviceModel;
using sim::DeviceStep;
using sim::DeviceSteps;

const std::string ok = "\r\nOK\r\n";
const std::string error = "\r\nERROR\r\n";

/** What the steps put on the line, one string per thing sent. */
std::vector<std::string> sent (const DeviceSteps& steps)
{
    std::vector<std::string> bytes;
    for (const auto& step : steps)
        if (step.kind == DeviceStep::Kind::send)
            bytes.push_back (step.bytes);
    return bytes;
}

struct ModelTest : ::testing::Test
{
    sim::FilesInMemory files;
    DeviceModel model { files, DeviceModel::Settings() };
    const DeviceModel::TimePoint start = DeviceModel::TimePoint (std::chrono::hours (1));

    /** Feeds `bytes` at `at` and returns what the device sends for the next thing it does. */
    std::vector<std::string> exchange (const std::string& bytes, DeviceModel::TimePoint at)
    {
        model.receive (bytes, at);
        return sent (model.next (at));
    }
};

TEST_F (ModelTest, WriteDataThatStopsForTheDataTimeOutIsAnErrorCountedFromTheLastByteOrTheConnect)
{
    ASSERT_EQ (exchange ("AT+FSOPEN=cut.bin,1\r\n", start), std::vector<std::string> { "\r\n+FSOPEN: 1\r\n" + ok });
    ASSERT_EQ (exchange ("AT+FSWRITE=1,10\r\nab", start), std::vector<std::string> { "\r\nCONNECT\r\n" });

    // The CONNECT took 100 ms to go out: the time-out runs from then.
    EXPECT_TRUE (sent (model.next (start + 100ms)).empty());
    EXPECT_EQ (model.deadline(), start + 3100ms);

    // More data moves the deadline on; the data before it is no command.
    EXPECT_TRUE (exchange ("cd", start + 2s).empty());
    EXPECT_EQ (model.deadline(), start + 5s);
    EXPECT_TRUE (sent (model.next (start + 5s - 1ms)).empty());
    EXPECT_EQ (sent (model.next (start + 5s)), std::vector<std::string> { error });

    EXPECT_EQ (model.deadline(), std::nullopt);
    EXPECT_EQ (model.writesGivenUp(), 1);
    EXPECT_EQ (model.dataBytesTaken(), 4u);
    EXPECT_EQ (files.files.at ("cut.bin"), "") << "the open emptied it; the data was not stored";
    EXPECT_EQ (exchange ("AT\r\n", start + 6s), std::vector<std::string> { ok }) << "commands again";
}

TEST_F (ModelTest, AWriteWhoseConnectNobodyTookReadsWhatFollowsAsCommands)
{
    ASSERT_EQ (exchange ("AT+FSOPEN=x.bin,1\r\n", start), std::vector<std::string> { "\r\n+FSOPEN: 1\r\n" + ok });

    model.receive ("AT+FSWRITE=1,4\r\nAT\r\n", start);
    const auto write = model.next (start);
    ASSERT_EQ (sent (write), std::vector<std::string> { "\r\nCONNECT\r\n" });
    ASSERT_EQ (write.front().kind, DeviceStep::Kind::command);
    EXPECT_EQ (write.front().bytes, "AT+FSWRITE=1,4");

    // The driver could not get the CONNECT out: the device takes no data.
    model.answerLost();
    const auto next = model.next (start + 5s);
    EXPECT_EQ (sent (next), std::vector<std::string> { ok });
    ASSERT_FALSE (next.empty());
    EXPECT_EQ (next.front().bytes, "AT");
    EXPECT_EQ (model.dataBytesTaken(), 0u);
}

} // namespace

} // namespace vx40::test
