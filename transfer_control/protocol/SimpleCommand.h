#pragma once
// One request line and at most one reply line: the keep-alive and the device's one-line
// commands (address, time, date, delete all files, restart).

#include <cstdint>
#include <string>

#include "transfer_control/protocol/DeviceCommand.h"

class CSimpleCommand : public CDeviceCommand {
public:
    // The command kinds and their request lines.
    enum Kind : std::int32_t {
        kAddress = 0,    // "xip <argument>": the reply must be "i" followed by the argument
        kTime = 1,       // "xtime <argument>": the reply must begin with "i"
        kDate = 2,       // "xdate <argument>": the reply must begin with "i"
        kDeleteAll = 3,  // "xdelall": no reply is read
        kReboot = 4,     // "xreboot": no reply is read
        kNop = 5,        // "xnop": any complete line will do
    };

    // The argument keeps at most its first 1023 characters.
    CSimpleCommand(const std::string& argument, std::int32_t kind);

    bool IsSucceeded() override;
    bool IsRequestSent() override;
    bool IsReplyComplete() override;
    bool IsActive() override;
    std::int32_t BuildRequest(char* buffer, std::int32_t size) override;
    void OnReply(const char* data, std::int32_t length) override;

private:
    static constexpr std::size_t kTextSize = 1024;

    bool m_bActive = true;
    bool m_bRequestSent = false;
    bool m_bReplyComplete = false;
    bool m_bSucceeded = false;
    std::int32_t m_kind;
    char m_argument[kTextSize] = {};
    char m_reply[kTextSize] = {};
};
