#pragma once
// What the control's tests share: the stand-in device's password, a Qt application for the
// control's keep-alive timer, and a pump for that application's events.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace testloop {

// The password that the stand-in device accepts: eight characters. It is never printed.
const std::string& TestPassword();

// Serves the caller thread's events until done() holds or the time-out passes; true when
// done() held.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Serves the events for the given time.
void PumpFor(std::chrono::milliseconds time);

// Registers a test environment that keeps a QCoreApplication for the whole test program.
::testing::Environment* InstallCoreApplication();

}  // namespace testloop
