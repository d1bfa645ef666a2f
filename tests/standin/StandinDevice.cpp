/*
 * Plays the device end of a line-based TCP protocol on the loopback interface, so that tests can
 * run a client against it and inspect what it sent. The accept thread creates a Connection per
 * client, and that connection's own thread performs the login and then passes each command line to
 * a handler chosen by its first word. Lines and counters from all connections gather in one
 * Activity under the device's mutex, and each change wakes the waiting tests. Blocking waits on
 * sockets also watch an eventfd, through which a stop or a drop ends them. Views of received bytes
 * point into the connection's buffer and last only until its next read.
 */
#include "tests/standin/StandinDevice.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace standin {

namespace {

// Makes the eventfd readable. Nothing here reads the counter back, so it stays readable and later
// polls return at once too. A negative descriptor, as before a start, is ignored.
void Signal(int eventFd)
{
    if (eventFd < 0)
        return;
    const std::uint64_t one = 1;
    ssize_t written;
    do {
        written = write(eventFd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

// A line held by the device is cut off here; the rest of it counts as the next line.
constexpr std::size_t kLongestLine = 1 << 20;

// What one receive asks for at most.
constexpr std::size_t kReceiveSize = 64 << 10;

// A data line of a framed file: "D" and its text, neither the header "D$..." nor the end line.
bool IsDataLine(std::string_view line)
{
    // substr clamps to the line's length, so a lone "D" is accepted here and counts as data.
    return !line.empty() && line[0] == 'D' && line.substr(0, 2) != "D$" && line != "D--eof--";
}

}  // namespace

bool Activity::HasLine(const std::string& text) const
{
    return CountLines(text) > 0;
}

// Compares whole lines and sees only recorded ones: data lines taken with ReadFileLine, and lines
// past the recording limits, are not counted.
int Activity::CountLines(const std::string& text) const
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&text](const ReceivedLine& line) { return line.text == text; }));
}

// ---- Connection ----

Connection::Connection(Device& owner, int id, int socket, Behaviour behaviour)
    : owner_(owner), id_(id), socket_(socket), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      behaviour_(std::move(behaviour))
{
}

// The thread uses both descriptors, so it must end before they are closed. The join blocks until
// the peer hangs up unless Wake was called first. The socket is already -1 when Serve has closed
// it.
Connection::~Connection()
{
    if (thread_.joinable())
        thread_.join();
    if (socket_ >= 0)
        close(socket_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

// The flag is set before the signal, so a thread released from poll finds it set. The flag stops
// work between waits, the eventfd ends a wait in progress.
void Connection::Wake()
{
    woken_ = true;
    Signal(wakeFd_);
}

bool Connection::WaitReady(short events)
{
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {socket_, events, 0}};
        const int count = poll(fds, 2, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A wake-up wins over socket data that is ready at the same moment.
        if (fds[0].revents != 0 || (fds[1].revents & POLLNVAL))
            return false;
        // Errors and hang-ups count as ready too; the recv or send that follows reports them.
        if (fds[1].revents != 0)
            return true;
    }
}

// Receives what has arrived into the free end of the buffer, after moving what is left of
// it to the front; waits only when nothing has arrived. False when the connection has
// ended or the device is stopping.
bool Connection::ReceiveMore()
{
    // The offsets keep start_ <= scanned_ <= end_ and move down together: 10, 25, 30 become 0, 15,
    // 20. Both this move and the resize below invalidate views handed out earlier.
    if (start_ > 0) {
        std::memmove(pending_.data(), pending_.data() + start_, end_ - start_);
        end_ -= start_;
        scanned_ -= start_;
        start_ = 0;
    }
    if (pending_.size() - end_ < kReceiveSize)
        pending_.resize(end_ + kReceiveSize);
    for (;;) {
        const ssize_t count = recv(socket_, pending_.data() + end_, pending_.size() - end_, 0);
        if (count < 0 && errno == EINTR)
            continue;
        // If the wait fails, count is still negative and the next check ends the receive.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(POLLIN))
            continue;
        if (count <= 0)
            return false;
        end_ += static_cast<std::size_t>(count);
        return true;
    }
}

// Yields the next line without its CR LF, or nothing once the connection has ended or been woken.
// An unfinished last line is dropped when the peer closes.
std::optional<std::string_view> Connection::NextLine(bool recordDataLines)
{
    for (;;) {
        // A stopping device takes no more lines, not even those it holds already.
        if (woken_)
            return std::nullopt;
        const char* bytes = pending_.data();
        std::size_t lineEnd = std::string::npos;
        // scanned_ remembers how far the search got, so bytes of a long unfinished line are not
        // searched again after each receive.
        while (scanned_ < end_) {
            const void* found = std::memchr(bytes + scanned_, '\n', end_ - scanned_);
            if (found == nullptr) {
                scanned_ = end_;
                break;
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
            scanned_ = at + 1;
            // A lone LF stays part of the line. A CR LF split over two receives is still found,
            // because the CR remains in the buffer: "ab\r" and then "\n" gives an LF at 3, a CR at
            // 2 and the line "ab". The test against start_ keeps the look back inside the current
            // line.
            if (at > start_ && bytes[at - 1] == '\r') {
                lineEnd = at - 1;
                break;
            }
        }
        // A line end already found wins over the length limit, so such a line is passed on whole
        // even if it is longer.
        if (lineEnd != std::string::npos || end_ - start_ >= kLongestLine) {
            const std::size_t length = lineEnd != std::string::npos ? lineEnd - start_ : kLongestLine;
            const std::string_view line(bytes + start_, length);
            // "ab\r\n" from 0 moves start_ to 4, past the line end; a line cut at the limit has no
            // end to skip.
            start_ += lineEnd != std::string::npos ? length + 2 : length;
            scanned_ = std::max(scanned_, start_);
            if (recordDataLines || !IsDataLine(line))
                owner_.Record(id_, line);
            return line;
        }
        if (!ReceiveMore())
            return std::nullopt;
    }
}

// Returns a copy, which outlives later reads, and records data lines as well.
std::optional<std::string> Connection::ReadLine()
{
    const std::optional<std::string_view> line = NextLine(true);
    if (!line)
        return std::nullopt;
    return std::string(*line);
}

// Data lines stay out of the record and so use up none of its limits; header and end lines are
// still recorded.
std::optional<std::string_view> Connection::ReadFileLine()
{
    return NextLine(false);
}

// Gives the bytes received but not yet taken, possibly none, without waiting. Together with Skip
// it lets a caller consume them without line splitting; bytes skipped this way are not recorded.
std::optional<std::string_view> Connection::HeldBytes() const
{
    if (woken_)
        return std::nullopt;
    return std::string_view(pending_.data() + start_, end_ - start_);
}

void Connection::Skip(std::size_t count)
{
    start_ += std::min(count, end_ - start_);
    // The line search must not resume before the new start.
    scanned_ = std::max(scanned_, start_);
}

bool Connection::SendBytes(const char* data, std::size_t length)
{
    // One byte per send, together with TCP_NODELAY set on accept, lets a reply arrive in tiny
    // segments.
    const std::size_t piece = behaviour_.byteSegments ? 1 : length;
    std::size_t sent = 0;
    while (sent < length) {
        if (woken_)
            return false;
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would
        // end the test process. A partial send continues from sent.
        const ssize_t count = send(socket_, data + sent, std::min(piece, length - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(POLLOUT))
            continue;
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool Connection::SendRaw(const std::string& bytes)
{
    return SendBytes(bytes.data(), bytes.size());
}

bool Connection::SendLine(const std::string& text)
{
    return SendRaw(text + "\r\n");
}

// ---- Device ----

Device::Device(std::string password) : password_(std::move(password))
{
    handlers_["xnop"] = [](Connection& connection, const std::string&) { connection.SendLine("i"); };
    handlers_["xtime"] = [](Connection& connection, const std::string&) { connection.SendLine("i"); };
    handlers_["xdate"] = [](Connection& connection, const std::string&) { connection.SendLine("i"); };
    // Echoes what follows the first blank: "xip abc" is answered with "iabc", a bare "xip" with
    // "i".
    handlers_["xip"] = [](Connection& connection, const std::string& line) {
        const std::size_t blank = line.find(' ');
        connection.SendLine("i" + (blank == std::string::npos ? std::string() : line.substr(blank + 1)));
    };
    // Deleting the files and restarting are not answered: the control reads no reply.
    handlers_["xdelall"] = [](Connection&, const std::string&) {};
    handlers_["xreboot"] = [](Connection&, const std::string&) {};
    unknownHandler_ = [](Connection& connection, const std::string&) { connection.SendLine("eUnknown command"); };
}

Device::~Device()
{
    Stop();
}

// A failed start leaves the descriptors it opened to Stop, which the destructor calls. After
// success clients can connect at once, since the kernel queues them until the accept thread runs.
bool Device::Start()
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || wakeFd_ < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // the kernel picks the port
    if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 16) != 0)
        return false;
    socklen_t size = sizeof address;
    // Reads back the port the kernel chose.
    if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void Device::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    Signal(wakeFd_);
    // With the accept thread gone, no connection can be added after the list is emptied below.
    if (acceptThread_.joinable())
        acceptThread_.join();
    // The connections are destroyed outside the lock. Their threads take the same mutex in Record
    // and Count, so joining them while holding it would deadlock.
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& connection : connections_)
            connection->Wake();
        connections.swap(connections_);
    }
    connections.clear();  // joins each connection's thread
    if (listenFd_ >= 0)
        close(listenFd_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void Device::AcceptLoop()
{
    int nextId = 1;
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        const int socket = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        const int noDelay = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);

        // The lock is held until the connection is in the list. The new thread's first Count waits
        // for it, so a test that sees the accepted count can already reach the connection with
        // DropConnections.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            close(socket);
            return;
        }
        // The connection gets its own copy of the behaviour, so SetBehaviour affects only clients
        // accepted later.
        std::unique_ptr<Connection> connection(new Connection(*this, nextId++, socket, behaviour_));
        Connection* served = connection.get();
        served->thread_ = std::thread([this, served] { Serve(*served); });
        connections_.push_back(std::move(connection));
    }
}

void Device::Serve(Connection& connection)
{
    Count(&Activity::accepted);
    const Behaviour& behaviour = connection.GetBehaviour();
    if (behaviour.closeAt == ClosePoint::AfterAccept) {
        // closed at once
    } else if (behaviour.silentAfterAccept) {
        // Lines are still read and recorded, but none is answered.
        while (connection.ReadLine()) {
        }
    } else if (LogIn(connection)) {
        ServeCommands(connection);
    }
    if (behaviour.resetOnClose) {
        // No lingering: the close sends a reset, so the control's next send fails.
        const linger abort{1, 0};
        setsockopt(connection.socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    // Closing here lets the peer see the end at once, although the object stays in the list until
    // Stop. The -1 keeps the destructor from closing the number again, and counting last means
    // WaitForClosed returns only after the close.
    close(connection.socket_);
    connection.socket_ = -1;
    Count(&Activity::closed);
}

// Sends greeting and challenge, reads the response and the version request in that order, then
// replies. True means commands may follow; a rejected login or a close point ends the connection.
bool Device::LogIn(Connection& connection)
{
    const Behaviour& behaviour = connection.GetBehaviour();
    std::string greeting = behaviour.rawGreeting ? *behaviour.rawGreeting : behaviour.greeting + "\r\n";
    if (behaviour.challengeFirst)
        greeting.clear();
    const std::string challenge =
        behaviour.rawChallenge ? *behaviour.rawChallenge : "xchllg " + behaviour.salt + "\r\n";

    // One send lets both texts arrive together. The two close points that fall between or inside
    // them need the separate sends below.
    if (behaviour.greetingWithChallenge && behaviour.closeAt != ClosePoint::AfterGreeting &&
        behaviour.closeAt != ClosePoint::MidChallenge) {
        if (!connection.SendRaw(greeting + challenge))
            return false;
    } else {
        if (!greeting.empty() && !connection.SendRaw(greeting))
            return false;
        if (behaviour.closeAt == ClosePoint::AfterGreeting)
            return false;
        if (behaviour.closeAt == ClosePoint::MidChallenge) {
            // With the salt "ab" the challenge is 11 bytes long, so the peer gets the first 5,
            // "xchll".
            connection.SendRaw(challenge.substr(0, challenge.size() / 2));
            return false;
        }
        if (!connection.SendRaw(challenge))
            return false;
    }
    if (behaviour.closeAt == ClosePoint::AfterChallenge)
        return false;

    const std::optional<std::string> response = connection.ReadLine();
    if (!response || behaviour.closeAt == ClosePoint::AfterResponse)
        return false;
    const std::optional<std::string> version = connection.ReadLine();
    if (!version)
        return false;

    const std::string expected = ExpectedResponse(behaviour.salt);
    // An empty expected value means the hash failed; without this test an empty response would
    // then match.
    const bool accepted = !expected.empty() && *response == expected && *version == "xversion";
    // Counted before the reply is sent, so a client that has the reply can rely on the count. A
    // replaced loginReply goes out as it stands and does not change the verdict.
    Count(accepted ? &Activity::loggedIn : &Activity::loginRejected);
    const std::string reply =
        behaviour.loginReply ? *behaviour.loginReply : (accepted ? behaviour.version : "eLogin failed") + std::string("\r\n");
    if (!connection.SendRaw(reply) || !accepted)
        return false;
    return behaviour.closeAt != ClosePoint::AfterLogin;
}

void Device::ServeCommands(Connection& connection)
{
    const Behaviour& behaviour = connection.GetBehaviour();
    bool first = true;
    while (!connection.IsClosing()) {
        const std::optional<std::string> line = connection.ReadLine();
        if (!line)
            return;
        // The close points apply to the first command only, and ReadLine has recorded that line by
        // then.
        if (first && behaviour.closeAt == ClosePoint::OnCommand)
            return;
        if (first && behaviour.closeAt == ClosePoint::MidReply) {
            connection.SendRaw("ipart");
            return;
        }
        first = false;
        if (behaviour.neverAnswer)
            continue;
        if (behaviour.commandReply) {
            connection.SendRaw(*behaviour.commandReply);
            continue;
        }
        // A line without a blank is its own command word, since find then gives npos and substr
        // takes the whole line.
        FindHandler(line->substr(0, line->find(' ')))(connection, *line);
    }
}

void Device::SetBehaviour(const Behaviour& behaviour)
{
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = behaviour;
}

Behaviour Device::GetBehaviour() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_;
}

// Handlers are looked up for each command, so a replacement also applies to connections already
// open.
void Device::SetHandler(const std::string& word, CommandHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[word] = std::move(handler);
}

void Device::SetUnknownCommandHandler(CommandHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unknownHandler_ = std::move(handler);
}

// Returns a copy so that the handler runs without the mutex, which reading a line needs for
// recording.
CommandHandler Device::FindHandler(const std::string& word) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = handlers_.find(word);
    return found != handlers_.end() ? found->second : unknownHandler_;
}

// Only wakes the connections: their threads close the sockets themselves, and new clients are
// still accepted.
void Device::DropConnections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& connection : connections_)
        connection->Wake();
}

std::string Device::ExpectedResponse(const std::string& salt) const
{
    // Each call has its own crypt_data, so logins on several threads do not disturb one another;
    // the heap keeps this large structure off the stack.
    auto data = std::make_unique<crypt_data>();
    const char* result = crypt_r(password_.c_str(), salt.c_str(), data.get());
    // crypt_r reports failure either with null or with a string that starts with '*'.
    if (result == nullptr || result[0] == '*')
        return std::string();
    return result;
}

Activity Device::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return activity_;
}

// The condition is tested before the first wait and after each change, and its last value is
// returned on timeout. It runs with the mutex held, so it must not call Device methods that lock
// it.
bool Device::WaitUntil(const std::function<bool(const Activity&)>& condition,
                       std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return condition(activity_); });
}

// A line received before the call satisfies this at once, whichever connection sent it.
bool Device::WaitForLine(const std::string& text, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&text](const Activity& activity) { return activity.HasLine(text); }, timeout);
}

// The count covers all connections closed since the device was created.
bool Device::WaitForClosed(int count, std::chrono::milliseconds timeout) const
{
    return WaitUntil([count](const Activity& activity) { return activity.closed >= count; }, timeout);
}

void Device::Record(int connection, std::string_view line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // After the first refused line every later one is only counted, so the record is an unbroken
    // beginning: with 10 bytes left, an 11-byte line is refused and so is a 1-byte line after it.
    // recordedBytes never passes the limit, so the subtraction cannot wrap.
    if (activity_.unrecordedLines == 0 && activity_.lines.size() < Activity::kRecordedLines &&
        Activity::kRecordedBytes - activity_.recordedBytes >= line.size()) {
        activity_.lines.push_back({connection, std::string(line), std::chrono::steady_clock::now()});
        activity_.recordedBytes += line.size();
    } else {
        ++activity_.unrecordedLines;
    }
    changed_.notify_all();
}

void Device::Count(int Activity::*counter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++(activity_.*counter);
    changed_.notify_all();
}

}  // namespace standin
