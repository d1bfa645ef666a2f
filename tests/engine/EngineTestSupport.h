#pragma once
// Shared by the engine's tests: a Qt application for the keep-alive timer, a pump for its
// events, and a fixture with a stand-in device and a control pointed at it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/standin/StandinDevice.h"
#include "tests/standin/TestEventLoop.h"
#include "transfer_control/engine/LodrixCtrl.h"

namespace enginetest {

using namespace std::chrono_literals;

// Short, so the tests that time out stay quick, yet ample for a login on a loaded machine.
constexpr int kTransactionTimeoutMs = 500;
// Every wait for the device bounds at this.
constexpr std::chrono::milliseconds kBound = 10s;

using testloop::PumpFor;
using testloop::PumpUntil;
using testloop::TestPassword;

// Waits, bounded and serving events, until the control's threads running in this program
// (let-go workers of earlier tests among them) number `count`.
bool RunningThreadsReach(int count);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    // How the device behaves towards the connections it accepts from now on.
    void UseBehaviour(const standin::Behaviour& behaviour) { device.SetBehaviour(behaviour); }
    int TransactOne(const std::string& argument, std::int32_t kind);

    standin::Device device{TestPassword()};
    CLodrixCtrl ctrl;  // destroyed before the device
};

}  // namespace enginetest
