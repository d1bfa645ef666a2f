#include "transfer_control/protocol/DownloadCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/CaseInsensitivePath.h"
#include "platform/RegularFile.h"
#include "transfer_control/protocol/Base64.h"
#include "transfer_control/protocol/Framing.h"

namespace {

// The count of a count line, read from its fourth character as the run-time library's
// decimal conversion does (white space skipped, an optional sign, digits up to the first
// other character, no digits give 0), kept within 32 bits.
std::int64_t ReadCount(const char* text, std::size_t length)
{
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = static_cast<std::int64_t>(INT_MAX) + 1;  // beyond any real count
    }
    return negative ? -value : value;
}

}  // namespace

CDownloadCommand::CDownloadCommand(const std::string& folder) : m_folder(folder)
{
    if (m_folder.empty() || m_folder.back() != '/')
        m_folder += '/';
    // Opened here, on the caller's thread, and used by its descriptor alone from now on: a
    // folder swapped for a link or renamed while the files arrive changes nothing.
    m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)  // a folder that may be written in but not listed
        m_folderFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

CDownloadCommand::~CDownloadCommand()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

bool CDownloadCommand::IsSucceeded()
{
    return m_state == kDone;
}

bool CDownloadCommand::IsRequestSent()
{
    return m_bRequestSent;
}

bool CDownloadCommand::IsReplyComplete()
{
    return m_bReplyComplete;
}

bool CDownloadCommand::IsActive()
{
    return m_bActive;
}

void CDownloadCommand::Fail()
{
    // The file being written keeps the bytes written so far.
    CloseFile();
    m_bActive = false;
    m_bReplyComplete = true;
}

std::int32_t CDownloadCommand::BuildRequest(char* buffer, std::int32_t size)
{
    if (buffer == nullptr || size <= 0) {
        Fail();
        m_bRequestSent = true;
        return 0;
    }
    if (m_state == kListingNotAsked) {
        static const char request[] = "xdir\r\n";
        const std::int32_t length = static_cast<std::int32_t>(sizeof request - 1);
        if (length > size) {
            Fail();
            m_bRequestSent = true;
            return 0;
        }
        std::memcpy(buffer, request, static_cast<std::size_t>(length));
        m_bRequestSent = true;
        m_bReplyComplete = false;
        m_state = kReadingListing;
        return length;
    }
    if (m_state == kFetchingFiles && !m_names.empty()) {
        const std::string line = "xdownload " + m_names.front() + "\r\n";
        m_requestedTransferable = framing::IsTransferableName(m_names.front());
        m_names.pop_front();
        // A listed name too long for one request ends the command rather than overrunning
        // the buffer or sending a cut line.
        if (line.size() > static_cast<std::size_t>(size)) {
            Fail();
            m_bRequestSent = true;
            return 0;
        }
        std::memcpy(buffer, line.data(), line.size());
        m_bRequestSent = true;
        m_bReplyComplete = false;
        return static_cast<std::int32_t>(line.size());
    }
    if (m_state == kFetchingFiles)
        m_state = kDone;
    m_bActive = false;
    m_bReplyComplete = true;
    m_bRequestSent = true;
    return 0;
}

void CDownloadCommand::OnReply(const char* data, std::int32_t length)
{
    if (length < 0 || (length > 0 && data == nullptr))
        return;
    if (m_state != kReadingListing && m_state != kFetchingFiles) {
        Fail();
        return;
    }
    std::int32_t offset = 0;
    do {
        // Take as much as the buffer holds (one byte stays for the NUL), then parse the
        // complete lines to make room for the rest.
        const std::int32_t room = kBufferSize - 1 - m_received;
        const std::int32_t taken = std::min(room, length - offset);
        std::memcpy(m_buffer + m_received, data + offset, static_cast<std::size_t>(taken));
        m_received += taken;
        m_buffer[m_received] = '\0';
        offset += taken;

        // The listing may end inside this receive; what follows it is parsed as file data.
        for (;;) {
            const std::int32_t before = m_state;
            if (m_state == kReadingListing)
                ParseListing();
            else if (m_state == kFetchingFiles)
                ParseFileData();
            if (!m_bActive || m_state == before)
                break;
        }
        if (!m_bActive)
            return;
        Compact();
        if (m_received >= kBufferSize - 1) {
            // A full buffer holds no complete line: this line can never fit.
            Fail();
            return;
        }
    } while (offset < length);
}

bool CDownloadCommand::NextLine(const char** line, std::size_t* length)
{
    // Each byte is looked at once: the search goes on where the last one stopped. A CR in
    // the last byte held is looked at again when its LF may have come.
    std::int32_t from = std::max(m_scanned, m_parsed);
    while (from + 1 < m_received) {
        const void* cr = std::memchr(m_buffer + from, '\r', static_cast<std::size_t>(m_received - 1 - from));
        if (cr == nullptr)
            break;
        const std::int32_t at = static_cast<std::int32_t>(static_cast<const char*>(cr) - m_buffer);
        if (m_buffer[at + 1] == '\n') {
            *line = m_buffer + m_parsed;
            *length = static_cast<std::size_t>(at - m_parsed);
            m_scanned = at;
            return true;
        }
        from = at + 1;
    }
    m_scanned = std::max(m_parsed, m_received - 1);
    return false;
}

void CDownloadCommand::DropLine(std::size_t length)
{
    m_parsed += static_cast<std::int32_t>(length + 2);
    m_scanned = m_parsed;
}

void CDownloadCommand::Compact()
{
    if (m_parsed == 0)
        return;
    std::memmove(m_buffer, m_buffer + m_parsed, static_cast<std::size_t>(m_received - m_parsed));
    m_received -= m_parsed;
    m_scanned -= m_parsed;
    m_parsed = 0;
    m_buffer[m_received] = '\0';
}

bool CDownloadCommand::CloseFile()
{
    if (m_file == nullptr)
        return true;
    const bool written = !std::ferror(m_file);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return written && closed;
}

std::FILE* CDownloadCommand::OpenTarget(const std::string& name)
{
    // Only a plain name is written, and only inside the folder.
    if (!framing::IsPlainFileName(name))
        return nullptr;
    if (m_folderFd < 0)
        return nullptr;
    if (!m_folderNames)
        m_folderNames = std::make_unique<platform::FolderNamesNoCase>(m_folderFd);
    // A file that is there under the name in another letter case is replaced, as the
    // editor's readers take that one.
    const std::string target = m_folderNames->Resolve(name);
    struct stat status {};
    const int fd = platform::regularfile::Open(m_folderFd, target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW, &status);
    if (fd < 0)
        return nullptr;
    if (!platform::regularfile::Empty(fd, status)) {
        ::close(fd);
        return nullptr;
    }
    m_folderNames->Add(target);
    return platform::regularfile::Stream(fd, "wb");
}

void CDownloadCommand::ParseListing()
{
    const char* line = nullptr;
    std::size_t length = 0;
    while (NextLine(&line, &length)) {
        if (length < 2 || line[0] != 'i' || line[1] != 'F') {
            Fail();
            return;
        }
        bool listingComplete = false;
        if (m_expected == -1) {
            if (length < 3 || line[2] != 'n') {
                Fail();
                return;
            }
            const std::int64_t count = ReadCount(line + 3, length - 3);
            // A negative count can never be met, and one above the bound only past it: the
            // listing is not one. The count reserves nothing; names are kept as they come.
            if (count < 0 || count > kMaxListedNames) {
                Fail();
                return;
            }
            m_expected = static_cast<std::int32_t>(count);
            if (m_expected == 0) {
                m_bActive = false;
                m_bReplyComplete = true;
                m_state = kDone;
                return;
            }
        } else {
            const char* parenthesis = static_cast<const char*>(std::memchr(line, ')', length));
            if (parenthesis == nullptr) {
                Fail();
                return;
            }
            // The name runs from after the ")" to the next blank, or to the end of the line.
            const char* nameStart = parenthesis + 1;
            const std::size_t rest = length - static_cast<std::size_t>(nameStart - line);
            const char* blank = static_cast<const char*>(std::memchr(nameStart, ' ', rest));
            const std::size_t nameLength =
                blank != nullptr ? static_cast<std::size_t>(blank - nameStart) : rest;
            if (nameLength > kMaxListedNameBytes - m_listedNameBytes) {
                Fail();
                return;
            }
            m_listedNameBytes += nameLength;
            m_names.emplace_back(nameStart, nameLength);
            if (m_names.size() == static_cast<std::size_t>(m_expected)) {
                m_bRequestSent = false;
                m_bReplyComplete = true;
                m_state = kFetchingFiles;
                listingComplete = true;
            }
        }
        DropLine(length);
        if (listingComplete)
            return;
    }
}

void CDownloadCommand::ParseFileData()
{
    const char* line = nullptr;
    std::size_t length = 0;
    while (NextLine(&line, &length)) {
        if (length < 1 || line[0] != 'D') {
            Fail();
            return;
        }
        if (length >= 2 && line[1] == '$') {
            if (!CloseFile()) {
                Fail();
                return;
            }
            // The data of a file that cannot be created is decoded and dropped.
            m_file = m_requestedTransferable ? OpenTarget(framing::HeaderName(line, length)) : nullptr;
        } else if (length - 1 == std::strlen(framing::kEndText) &&
                   std::memcmp(line + 1, framing::kEndText, length - 1) == 0) {
            if (!CloseFile()) {
                Fail();
                return;
            }
            m_bReplyComplete = true;
            if (m_names.empty()) {
                DropLine(length);
                m_bActive = false;
                m_state = kDone;
                return;
            }
            m_bRequestSent = false;
        } else {
            std::uint8_t decoded[framing::kDecodeTargetSize];
            const std::int32_t count = Base64Decode(line + 1, length - 1, decoded, sizeof decoded);
            if (count < 0) {
                // Writing on past a rejected line would keep the file with a hole in it.
                Fail();
                return;
            }
            if (m_file != nullptr && count > 0 &&
                std::fwrite(decoded, 1, static_cast<std::size_t>(count), m_file) != static_cast<std::size_t>(count)) {
                Fail();
                return;
            }
        }
        DropLine(length);
    }
}
