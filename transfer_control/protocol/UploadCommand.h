#pragma once
// The upload of one file: streams the package that UploadFile has written ("xupload" line,
// header, data lines, end line) in pieces of the worker's buffer, then reads one reply line,
// which means success when it begins with "i".

#include <cstdint>
#include <cstdio>
#include <string>

#include "transfer_control/protocol/DeviceCommand.h"

class CUploadCommand : public CDeviceCommand {
public:
    explicit CUploadCommand(const std::string& packagePath);
    // Closes the package when it is still open.
    ~CUploadCommand() override;

    bool IsSucceeded() override;
    bool IsRequestSent() override;
    bool IsReplyComplete() override;
    bool IsActive() override;
    // The next piece of the package: a full buffer means more follows; a shorter piece
    // (none included) is the last. A package that cannot be opened or read ends the command
    // without success.
    std::int32_t BuildRequest(char* buffer, std::int32_t size) override;
    // Collects the reply line; 256 bytes without a CR LF fail the command.
    void OnReply(const char* data, std::int32_t length) override;

private:
    static constexpr std::size_t kReplySize = 256;

    void GiveUp();

    bool m_bActive = true;
    bool m_bRequestSent = false;
    bool m_bReplyComplete = false;
    bool m_bSucceeded = false;
    bool m_bFileOpen = false;
    std::string m_fileName;
    std::FILE* m_file = nullptr;
    char m_reply[kReplySize] = {};
    std::size_t m_replyLength = 0;
};
