#pragma once
// The download of every file the device lists, as one command: "xdir", then the listing
// (a count line "iFn<count>" and as many name lines "iF...)<name> ..."), then one
// "xdownload <name>" per listed name, each answered by a framed file that is written into
// the target folder as it arrives.
//
// Received bytes are held in a buffer of 4096 bytes and parsed line by line as they come,
// so a receive of any size is taken; only a single line that would not fit the buffer
// (4095 bytes without a CR LF) ends the command without success. The listing is bounded
// too, far above any real device's file store.
//
// Files are created only under plain names (framing::IsPlainFileName: no separator, colon,
// ";" or control byte) and only as regular files directly inside the folder: any other name,
// and a name that meets a symbolic link (dangling or not, in any letter case), a FIFO, a
// folder or anything else there, counts as a file that cannot be created, and its data is
// dropped. So is the data sent for a listed name that cannot travel in a header line as it
// stands (framing::IsTransferableName): the header's name would end at its ";" and could land
// on another listed file. Nothing is followed out of the folder and no open blocks.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "transfer_control/protocol/DeviceCommand.h"

namespace platform {
class FolderNamesNoCase;
}

class CDownloadCommand : public CDeviceCommand {
public:
    static constexpr std::int32_t kBufferSize = 4096;
    // The most names a listing may hold, and the most bytes of names in all; a listing
    // that goes past either fails as a bad listing does.
    static constexpr std::int32_t kMaxListedNames = 65536;
    static constexpr std::size_t kMaxListedNameBytes = 4u << 20;

    enum State : std::int32_t {
        kListingNotAsked = 0,
        kReadingListing = 1,
        kFetchingFiles = 2,
        kDone = 3,
    };

    // folder: the existing target folder; a "/" is added unless it already ends with one.
    // The folder is opened here; every file is then created through that descriptor.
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
    // False when the folder could not be opened (missing, not a folder): no file can then
    // be created, and the control does not start the download.
    bool HasFolder() const { return m_folderFd >= 0; }

private:
    // Ends the command without success.
    void Fail();
    // The first complete line not yet parsed, without its CR LF; false when there is none.
    bool NextLine(const char** line, std::size_t* length);
    // Consumes that line and its CR LF.
    void DropLine(std::size_t length);
    // Moves the bytes not yet parsed to the front of the buffer.
    void Compact();
    // Closes the file being written; false when its bytes could not all be written.
    bool CloseFile();
    // Creates or replaces the file of a header's name in the folder; nullptr when it cannot
    // be created there.
    std::FILE* OpenTarget(const std::string& name);

    std::int32_t m_state = kListingNotAsked;
    bool m_bRequestSent = false;
    bool m_bReplyComplete = false;
    bool m_bActive = true;
    std::FILE* m_file = nullptr;
    std::deque<std::string> m_names;
    // Whether the reply to the last "xdownload" may create a file: its listed name is one
    // that a header line carries whole.
    bool m_requestedTransferable = false;
    std::size_t m_listedNameBytes = 0;
    std::int32_t m_expected = -1;
    std::int32_t m_received = 0;  // bytes held in m_buffer
    std::int32_t m_parsed = 0;    // of which the lines before this offset are consumed
    std::int32_t m_scanned = 0;   // the search for the next CR LF goes on from here
    char m_buffer[kBufferSize] = {};
    std::string m_folder;
    // The folder, opened by the constructor; its entries are read once, at the first file.
    int m_folderFd = -1;
    std::unique_ptr<platform::FolderNamesNoCase> m_folderNames;
};
