#pragma once
// Shared by the control's component tests: a Qt application for the control's keep-alive
// timer, a pump for its events, a password file, and a control created by class identifier
// from a temporary registry, the way the editor creates it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/Component.h"
#include "tests/component_layer/TestSupport.h"
#include "tests/standin/TestEventLoop.h"

namespace componenttest {

using namespace std::chrono_literals;

using testloop::PumpUntil;
using testloop::TestPassword;

// Runs work on a thread of its own while this thread serves no events: true when it ended
// within the bound. One that waits for this thread after all is let finish afterwards.
bool EndsWhileThisThreadServesNothing(const std::function<void()>& work, std::chrono::milliseconds bound = 10s);

// Writes a password file with the given mode (written through a 0600 file, then changed).
bool WritePasswordFile(const std::string& path, const std::string& password, unsigned mode);

// A temporary registry with the built libLodrix.so registered in it, and the password file
// setting pointed at a file of the folder.
class RegisteredControl : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new control from the registry, by class identifier.
    platform::ComPtr<platform::IDispatch> CreateControl();

    testsupport::TempFolder folder;
    std::string registry = folder.File("registry");
    std::string passwordFile = folder.File("lodrix-password");
    testsupport::ScopedEnv registryEnv{"TARVO_REGISTRY", registry};
    testsupport::ScopedEnv passwordEnv{"LODRIX_PASSWORD_FILE", passwordFile};
};

}  // namespace componenttest
