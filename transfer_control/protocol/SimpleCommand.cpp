#include "transfer_control/protocol/SimpleCommand.h"

#include <cstdio>
#include <cstring>

CSimpleCommand::CSimpleCommand(const std::string& argument, std::int32_t kind) : m_kind(kind)
{
    // Copied as text: it ends at its first NUL, and at most 1023 characters are kept.
    std::strncpy(m_argument, argument.c_str(), kTextSize - 1);
    m_argument[kTextSize - 1] = '\0';
}

bool CSimpleCommand::IsSucceeded()
{
    return m_bSucceeded;
}

bool CSimpleCommand::IsRequestSent()
{
    return m_bRequestSent;
}

bool CSimpleCommand::IsReplyComplete()
{
    // Deleting all files and restarting read no reply: asking for it finishes them.
    if (m_kind == kDeleteAll || m_kind == kReboot) {
        m_bActive = false;
        m_bSucceeded = true;
        return true;
    }
    return m_bReplyComplete;
}

bool CSimpleCommand::IsActive()
{
    return m_bActive;
}

std::int32_t CSimpleCommand::BuildRequest(char* buffer, std::int32_t size)
{
    m_bRequestSent = true;
    // The longest line is the command word, a blank, 1023 characters and CR LF.
    char line[kTextSize + 16];
    int length = 0;
    switch (m_kind) {
    case kAddress:
        length = std::snprintf(line, sizeof line, "xip %s\r\n", m_argument);
        break;
    case kTime:
        length = std::snprintf(line, sizeof line, "xtime %s\r\n", m_argument);
        break;
    case kDate:
        length = std::snprintf(line, sizeof line, "xdate %s\r\n", m_argument);
        break;
    case kDeleteAll:
        length = std::snprintf(line, sizeof line, "xdelall\r\n");
        break;
    case kReboot:
        length = std::snprintf(line, sizeof line, "xreboot\r\n");
        break;
    case kNop:
        length = std::snprintf(line, sizeof line, "xnop\r\n");
        break;
    default:
        return 0;
    }
    // The worker's buffer always holds the line; a smaller one gets nothing rather than
    // being written past its end.
    if (length <= 0 || buffer == nullptr || length > size)
        return 0;
    std::memcpy(buffer, line, static_cast<std::size_t>(length));
    if (length < size)
        buffer[length] = '\0';
    return length;
}

void CSimpleCommand::OnReply(const char* data, std::int32_t length)
{
    if (length < 0 || (length > 0 && data == nullptr))
        return;
    const std::size_t held = std::strlen(m_reply);
    if (held + static_cast<std::size_t>(length) >= kTextSize) {
        // No line end within the reply buffer: give up, without success.
        m_bActive = false;
        m_bReplyComplete = true;
        return;
    }
    std::memcpy(m_reply + held, data, static_cast<std::size_t>(length));
    m_reply[held + static_cast<std::size_t>(length)] = '\0';

    char* lineEnd = std::strstr(m_reply, "\r\n");
    if (lineEnd == nullptr)
        return;
    *lineEnd = '\0';  // whatever followed the first line end is dropped
    m_bReplyComplete = true;
    m_bActive = false;

    if (m_kind == kNop) {
        m_bSucceeded = true;
        return;
    }
    if (m_reply[0] != 'i')
        return;
    if (m_kind == kAddress && std::strncmp(m_reply + 1, m_argument, std::strlen(m_argument)) != 0)
        return;
    m_bSucceeded = true;
}
