/*
 * Feeds a package file to the device piece by piece and judges the upload by the one line that
 * comes back. BuildRequest opens the file on its first call and keeps it open between calls until
 * a short piece ends it. OnReply then gathers bytes across calls up to CR LF, the one place where
 * success can be set.
 */
#include "transfer_control/protocol/UploadCommand.h"

#include <fcntl.h>

#include <cstring>

#include "platform/RegularFile.h"

CUploadCommand::CUploadCommand(const std::string& packagePath) : m_fileName(packagePath) {}

CUploadCommand::~CUploadCommand()
{
    if (m_bFileOpen && m_file != nullptr)
        std::fclose(m_file);
}

bool CUploadCommand::IsSucceeded()
{
    return m_bSucceeded;
}

bool CUploadCommand::IsRequestSent()
{
    return m_bRequestSent;
}

bool CUploadCommand::IsReplyComplete()
{
    return m_bReplyComplete;
}

bool CUploadCommand::IsActive()
{
    return m_bActive;
}

void CUploadCommand::GiveUp()
{
    if (m_bFileOpen) {
        std::fclose(m_file);
        m_file = nullptr;
        m_bFileOpen = false;
    }
    // Both phases are marked done so that nothing is left to wait for; m_bSucceeded stays false.
    m_bActive = false;
    m_bRequestSent = true;
    m_bReplyComplete = true;
}

std::int32_t CUploadCommand::BuildRequest(char* buffer, std::int32_t size)
{
    if (!m_bFileOpen) {
        // The package as it was written: whatever has taken its name since (a link, a FIFO)
        // is not sent.
        m_file = platform::regularfile::Stream(platform::regularfile::Open(AT_FDCWD, m_fileName.c_str(), O_RDONLY | O_NOFOLLOW), "rb");
        if (m_file == nullptr) {
            GiveUp();
            return 0;
        }
        m_bFileOpen = true;
    }
    if (buffer == nullptr || size <= 0) {
        GiveUp();
        return 0;
    }
    // With size 4096, an 8192-byte package takes three calls: 4096, 4096, then 0, which marks the
    // end.
    const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(size), m_file);
    if (count == static_cast<std::size_t>(size))
        return static_cast<std::int32_t>(count);
    // A short read is the end of the package, unless the read failed: then the device would
    // get a truncated package, so the command ends without success instead.
    if (std::ferror(m_file)) {
        GiveUp();
        return 0;
    }
    std::fclose(m_file);
    m_file = nullptr;
    // Once the request is sent, another call would reopen the package and start again from its
    // first byte.
    m_bFileOpen = false;
    m_bRequestSent = true;
    return static_cast<std::int32_t>(count);
}

void CUploadCommand::OnReply(const char* data, std::int32_t length)
{
    if (length < 0 || (length > 0 && data == nullptr))
        return;
    const std::size_t received = static_cast<std::size_t>(length);
    // One byte is kept for the terminator: with 200 bytes held, 55 more fit and 56 end the
    // command.
    if (m_replyLength + received >= kReplySize) {
        m_bActive = false;
        m_bReplyComplete = true;
        return;
    }
    std::memcpy(m_reply + m_replyLength, data, received);
    m_replyLength += received;
    m_reply[m_replyLength] = '\0';

    const char* lineEnd = nullptr;
    // Searching from the start finds a CR LF split between two calls.
    for (std::size_t i = 0; i + 1 < m_replyLength; ++i) {
        if (m_reply[i] == '\r' && m_reply[i + 1] == '\n') {
            lineEnd = m_reply + i;
            break;
        }
    }
    if (lineEnd == nullptr)
        return;
    m_replyLength = static_cast<std::size_t>(lineEnd - m_reply);
    m_reply[m_replyLength] = '\0';
    m_bReplyComplete = true;
    m_bActive = false;
    // An empty line leaves the terminator here, so it counts as failure.
    m_bSucceeded = m_reply[0] == 'i';
}
