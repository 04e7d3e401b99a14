#pragma once

// The job log of a test program goes to a folder of its own, never to the
// user's ~/.local/state: XDG_STATE_HOME names a fresh temporary folder from
// before the first test to after the last, and every program a test starts
// inherits it. A test that looks at a log sets XDG_STATE_HOME again for its
// own scope.
//
// Including this header in any file of a test program is enough: the
// environment is registered once per program, before main runs, which works
// with GoogleTest's own main as with a main of the suite's.

#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <memory>

namespace vx40::test
{

class PrivateStateHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<TemporaryDirectory> ("vx40-state");
        stateHome = std::make_unique<ScopedEnvironment> ("XDG_STATE_HOME", folder->path().string());
    }

    void TearDown() override
    {
        stateHome.reset();
        folder.reset();
    }

private:
    std::unique_ptr<TemporaryDirectory> folder;
    std::unique_ptr<ScopedEnvironment> stateHome;
};

// GoogleTest owns and deletes the environment.
inline ::testing::Environment* const privateStateHome = ::testing::AddGlobalTestEnvironment (new PrivateStateHome);

} // namespace vx40::test
