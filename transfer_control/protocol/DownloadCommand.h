#pragma once
// The download of every file the device lists, as one command: "xdir", then the listing
// (a count line "iFn<count>" and as many name lines "iF...)<name> ..."), then one
// "xdownload <name>" per listed name, each answered by a framed file that is written into
// the target folder as it arrives.
//
// Received bytes are held in a buffer of 4096 bytes and parsed line by line as they come,
// so a receive of any size is taken; only a single line that would not fit the buffer
// (4095 bytes without a CR LF) ends the command without success.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "transfer_control/protocol/DeviceCommand.h"

class CDownloadCommand : public CDeviceCommand {
public:
    static constexpr std::int32_t kBufferSize = 4096;

    enum State : std::int32_t {
        kListingNotAsked = 0,
        kReadingListing = 1,
        kFetchingFiles = 2,
        kDone = 3,
    };

    // folder: the existing target folder; a "/" is added unless it already ends with one.
    explicit CDownloadCommand(const std::string& folder);
    // Closes a file still being written.
    ~CDownloadCommand() override;

    bool IsSucceeded() override;
    bool IsRequestSent() override;
    bool IsReplyComplete() override;
    bool IsActive() override;
    std::int32_t BuildRequest(char* buffer, std::int32_t size) override;
    void OnReply(const char* data, std::int32_t length) override;

    // Consume the complete lines held in the buffer: the listing in state 1, the framed
    // files in state 2.
    void ParseListing();
    void ParseFileData();

    std::int32_t State() const { return m_state; }
    const std::string& Folder() const { return m_folder; }

private:
    // Ends the command without success.
    void Fail();
    // The first complete line held, without its CR LF; false when there is none.
    bool NextLine(const char** line, std::size_t* length) const;
    // Removes the first line and its CR LF from the front of the buffer.
    void DropLine(std::size_t length);
    // Closes the file being written; false when its bytes could not all be written.
    bool CloseFile();

    std::int32_t m_state = kListingNotAsked;
    bool m_bRequestSent = false;
    bool m_bReplyComplete = false;
    bool m_bActive = true;
    std::FILE* m_file = nullptr;
    std::deque<std::string> m_names;
    std::int32_t m_expected = -1;
    std::int32_t m_received = 0;
    char m_buffer[kBufferSize] = {};
    std::string m_folder;
};
