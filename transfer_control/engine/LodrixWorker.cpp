// The worker's side of the engine: one thread per connection that connects, logs in and
// runs the commands handed over by the caller. It touches only the connection's shared
// state, never the control, and every blocking call also watches the state's wake-up
// descriptor, so a stop reaches it at once.
#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "transfer_control/engine/ConnectionState.h"
#include "transfer_control/engine/LodrixCtrl.h"

namespace {

enum class Readiness { Ready, Stopped, Failed };

// Waits until the socket is ready for the events, or a stop has been asked for.
Readiness WaitForSocket(const CConnectionState& link, short events)
{
    for (;;) {
        pollfd fds[2] = {{link.m_wakeFd, POLLIN, 0}, {link.m_socket, events, 0}};
        const int count = poll(fds, 2, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Readiness::Failed;
        }
        if (fds[0].revents != 0)
            return Readiness::Stopped;
        if (fds[1].revents & POLLNVAL)
            return Readiness::Failed;
        if (fds[1].revents != 0)
            return Readiness::Ready;  // an error or hang-up shows in the call that follows
    }
}

const char* FindLineEnd(const char* bytes, std::int32_t length)
{
    for (std::int32_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] == '\r' && bytes[i + 1] == '\n')
            return bytes + i;
    }
    return nullptr;
}

}  // namespace

int CLodrixCtrl::WorkerThread(std::shared_ptr<CConnectionState> shared)
{
    CConnectionState& link = *shared;
    link.m_bLoggedIn = false;
    if (!ConnectSocket(link) || !Login(link)) {
        CloseSocket(link);
        link.m_hConnectedEvent.Set();
        return 0;
    }
    link.m_bLoggedIn = true;
    link.m_hConnectedEvent.Set();

    char buffer[kBufferSize];
    for (;;) {
        if (link.m_bStop)
            break;
        const int which = platform::ManualResetEvent::WaitForFirst(
            link.m_hStopEvent, link.m_hRequestEvent, platform::ManualResetEvent::kInfinite);
        if (which == 0)
            break;
        if (which < 0) {
            EndConnection(link);
            return 0;
        }
        link.m_hRequestEvent.Reset();
        if (!RunCommand(link, buffer)) {
            EndConnection(link);
            return 0;
        }
        link.m_hDoneEvent.Set();
    }
    CloseSocket(link);
    return 0;
}

bool CLodrixCtrl::RunCommand(CConnectionState& link, char* buffer)
{
    // Held until the command is over, however long the caller still waits for it.
    const std::shared_ptr<CDeviceCommand> command = link.m_command.Take();
    if (command == nullptr)
        return true;  // nothing was handed over: reported finished, without success

    bool sendFailed = false;
    while (command->IsActive()) {
        if (link.m_bStop)
            return false;  // the caller has given up on this command
        if (!command->IsRequestSent()) {
            do {
                std::memset(buffer, 0, kBufferSize);
                const std::int32_t length = command->BuildRequest(buffer, kBufferSize);
                if (link.m_bStop)
                    return false;
                if (length > kBufferSize || !SendAll(link, buffer, length)) {
                    sendFailed = true;
                    break;
                }
            } while (!command->IsRequestSent());
        }
        // The reply phase runs even after a failed send: a command that needs no reply
        // finishes here, one that waits for a reply tries to receive it.
        if (!command->IsReplyComplete()) {
            do {
                std::memset(buffer, 0, kBufferSize);
                const std::int32_t received = RecvSome(link, buffer, kBufferSize);
                if (received == -1)
                    return false;
                command->OnReply(buffer, received);
            } while (!command->IsReplyComplete());
        }
        if (sendFailed)
            return false;
    }
    return true;
}

void CLodrixCtrl::EndConnection(CConnectionState& link)
{
    CloseSocket(link);
    link.m_bLoggedIn = false;
    link.m_hDoneEvent.Set();
}

void CLodrixCtrl::CloseSocket(CConnectionState& link)
{
    if (link.m_socket >= 0) {
        close(link.m_socket);
        link.m_socket = -1;
    }
}

bool CLodrixCtrl::ConnectSocket(CConnectionState& link)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(link.m_port);
    // Dotted-decimal only, no name lookup; anything else gives the all-ones address.
    address.sin_addr.s_addr = inet_addr(link.m_IP.c_str());
    if (address.sin_addr.s_addr == INADDR_NONE)
        return false;

    link.m_socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (link.m_socket < 0)
        return false;
    // Requests go out in pieces and each waits for its reply: send every piece at once
    // instead of holding a short one back until the device acknowledges the last.
    const int noDelay = 1;
    setsockopt(link.m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (connect(link.m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    if (WaitForSocket(link, POLLOUT) != Readiness::Ready)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(link.m_socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool CLodrixCtrl::SendAll(CConnectionState& link, const char* data, std::int32_t length)
{
    if (length <= 0)
        return true;
    std::int32_t sent = 0;
    while (sent < length) {
        // The socket is non-blocking: send first and wait only when it would block. A stop
        // asked while the device keeps taking the bytes is seen here, between pieces.
        if (link.m_bStop)
            return false;
        const ssize_t count = send(link.m_socket, data + sent, static_cast<std::size_t>(length - sent),
                                   MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitForSocket(link, POLLOUT) == Readiness::Ready)
                continue;
            return false;
        }
        if (count == 0)
            return false;
        sent += static_cast<std::int32_t>(count);
    }
    return true;
}

std::int32_t CLodrixCtrl::RecvSome(CConnectionState& link, char* buffer, std::int32_t size)
{
    if (size <= 0)
        return -1;
    for (;;) {
        // As in SendAll: receive first, wait only when nothing has arrived yet.
        if (link.m_bStop)
            return -1;
        const ssize_t count = recv(link.m_socket, buffer, static_cast<std::size_t>(size), 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitForSocket(link, POLLIN) == Readiness::Ready)
                continue;
            return -1;
        }
        if (count == 0)
            return -1;  // the device closed the connection
        return static_cast<std::int32_t>(count);
    }
}

bool CLodrixCtrl::Login(CConnectionState& link)
{
    char buffer[kBufferSize] = {};
    std::int32_t held = 0;
    constexpr std::int32_t room = kBufferSize - 1;  // one byte stays for the NUL

    // Receives until the buffer holds a CR LF; fails when 4095 bytes hold none.
    auto receiveLine = [&]() -> bool {
        while (FindLineEnd(buffer, held) == nullptr) {
            if (held >= room)
                return false;
            const std::int32_t received = RecvSome(link, buffer + held, room - held);
            if (received == -1)
                return false;
            held += received;
            buffer[held] = '\0';
        }
        return true;
    };

    // The first line is the greeting, whatever it says.
    if (!receiveLine())
        return false;
    const std::int32_t greeting = static_cast<std::int32_t>(FindLineEnd(buffer, held) - buffer) + 2;
    std::memmove(buffer, buffer + greeting, static_cast<std::size_t>(held - greeting));
    held -= greeting;
    std::memset(buffer + held, 0, static_cast<std::size_t>(kBufferSize - held));

    // The second is the challenge: "xchllg", one separator, two salt characters.
    if (!receiveLine())
        return false;
    if (std::memcmp(buffer, "xchllg", 6) != 0)
        return false;
    const char salt[3] = {buffer[7], buffer[8], '\0'};

    // Traditional DES: only the first eight characters of the password take part. The
    // salt goes to crypt(3) as it arrived; a result that crypt(3) refuses fails the login.
    auto cryptData = std::make_unique<crypt_data>();
    const char* response = crypt_r(link.m_password.c_str(), salt, cryptData.get());
    if (response == nullptr || response[0] == '*')
        return false;

    char request[kBufferSize];
    const int length = std::snprintf(request, sizeof request, "%s\r\nxversion\r\n", response);
    if (length <= 0 || length >= static_cast<int>(sizeof request))
        return false;
    if (!SendAll(link, request, length))
        return false;

    // The version reply: logged in when it is a whole line that begins with "i".
    std::memset(buffer, 0, sizeof buffer);
    held = 0;
    while (FindLineEnd(buffer, held) == nullptr && held < room) {
        const std::int32_t received = RecvSome(link, buffer + held, room - held);
        if (received == -1)
            break;
        held += received;
        buffer[held] = '\0';
    }
    return FindLineEnd(buffer, held) != nullptr && buffer[0] == 'i';
}
