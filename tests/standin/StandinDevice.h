#pragma once
// A stand-in for the message display's file service, for tests: it listens on 127.0.0.1 on
// a port the kernel picks, greets each connection, sends a challenge with a salt, checks the
// crypt(3) answer with the real libcrypt, answers the version request and then serves
// one-line commands, each connection on a thread of its own. It records the lines it
// receives (up to a bound, see Activity), and it can be told to misbehave.
//
// More commands join through SetHandler: a handler gets the Connection, which reads
// further lines and sends replies, so a command that carries a file (an upload's header,
// data and end lines, a listing, a download) is served by a handler of its own, kept in a
// file of its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace standin {

// Where a connection is closed by the device.
enum class ClosePoint {
    Never,
    AfterAccept,     // before anything is sent
    AfterGreeting,   // greeting sent, no challenge
    MidChallenge,    // the first half of the challenge line, then close
    AfterChallenge,  // challenge sent, the answer not read
    AfterResponse,   // the answer read, no reply
    AfterLogin,      // right after the version reply
    OnCommand,       // when the first command after the login arrives, unanswered
    MidReply,        // the first command gets half a reply line, then close
};

struct Behaviour {
    bool silentAfterAccept = false;  // accepts, reads and records, sends nothing
    bool challengeFirst = false;     // no greeting: the challenge is the first line
    bool byteSegments = false;       // every byte goes out in a send of its own
    bool greetingWithChallenge = false;  // greeting and challenge in one send
    bool neverAnswer = false;        // after the login: records commands, answers none
    ClosePoint closeAt = ClosePoint::Never;
    bool resetOnClose = false;       // ends each connection with a reset instead of a close

    std::string greeting = "Halden LX-310T file service";
    std::string salt = "Tq";
    std::string version = "iLX-310T 1.00";

    // Exact bytes sent in place of the usual ones (no CR LF is added), for lines of any
    // length with or without a line end, and for wrong replies.
    std::optional<std::string> rawGreeting;
    std::optional<std::string> rawChallenge;
    std::optional<std::string> loginReply;    // in place of the version reply
    std::optional<std::string> commandReply;  // in place of every command's own reply
};

struct ReceivedLine {
    int connection = 0;
    std::string text;  // without its CR LF
    std::chrono::steady_clock::time_point at;
};

// What the device has seen so far.
struct Activity {
    // The record keeps the first lines received, up to these bounds; later lines are only
    // counted, so that a long transfer does not fill the memory.
    static constexpr std::size_t kRecordedLines = 100000;
    static constexpr std::size_t kRecordedBytes = 16u << 20;

    int accepted = 0;       // connections accepted
    int closed = 0;         // connections over, whichever side ended them
    int loggedIn = 0;       // logins accepted
    int loginRejected = 0;  // logins refused (wrong answer)
    // Every line received, in order, up to the bounds, except the data lines of a file sent
    // to the device (Connection::ReadFileLine), which its handler counts instead.
    std::vector<ReceivedLine> lines;
    std::size_t recordedBytes = 0;    // the text of those lines
    std::size_t unrecordedLines = 0;  // lines received beyond the bounds

    bool HasLine(const std::string& text) const;
    int CountLines(const std::string& text) const;
};

class Device;

// One connection, served on its own thread; handlers use it to read and reply.
class Connection {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Id() const { return id_; }
    const Behaviour& GetBehaviour() const { return behaviour_; }
    Device& Owner() { return owner_; }

    // The next line received, without its CR LF, recorded by the device; nullopt when the
    // connection has ended or the device is stopping.
    std::optional<std::string> ReadLine();
    // The next line of a file being sent to the device, as ReadLine, but a view that holds
    // until the next read or send, and a data line ("D" and more, but neither a header "D$..."
    // nor the end line "D--eof--") is not recorded.
    std::optional<std::string_view> ReadFileLine();
    // For a handler that takes many lines of a file at a time straight from what has been
    // received: the bytes held and not yet read, perhaps none (nothing is received here);
    // nullopt when the device is stopping. The view holds until the next read or send.
    std::optional<std::string_view> HeldBytes() const;
    // The first count bytes of HeldBytes are read (by the handler; they are not recorded).
    void Skip(std::size_t count);
    // Sends the bytes (one byte per send when told to split them); false when that failed.
    bool SendRaw(const std::string& bytes);
    // The same for length bytes at data.
    bool SendBytes(const char* data, std::size_t length);
    // Sends the text and CR LF.
    bool SendLine(const std::string& text);
    // The connection ends once the current handler returns.
    void Close() { closing_ = true; }
    bool IsClosing() const { return closing_; }

private:
    friend class Device;
    Connection(Device& owner, int id, int socket, Behaviour behaviour);
    void Wake();
    bool WaitReady(short events);
    std::optional<std::string_view> NextLine(bool recordDataLines);
    bool ReceiveMore();

    Device& owner_;
    const int id_;
    int socket_;
    int wakeFd_;
    const Behaviour behaviour_;
    std::atomic<bool> woken_{false};
    // Received bytes: [start_, end_) not yet taken as lines; no line end before scanned_.
    std::vector<char> pending_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t scanned_ = 0;
    bool closing_ = false;
    std::thread thread_;
};

using CommandHandler = std::function<void(Connection& connection, const std::string& line)>;

class Device {
public:
    // The password that the device's login accepts.
    explicit Device(std::string password);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Listens on 127.0.0.1 on a kernel-chosen port and starts accepting.
    bool Start();
    // Ends every connection and the listener; waits for all their threads.
    void Stop();
    std::uint16_t Port() const { return port_; }

    // Applies to connections accepted afterwards.
    void SetBehaviour(const Behaviour& behaviour);
    Behaviour GetBehaviour() const;

    // The handler of the command whose first word (up to a blank) is word; replaces the
    // built-in one. The unknown-command handler answers what no handler takes.
    void SetHandler(const std::string& word, CommandHandler handler);
    void SetUnknownCommandHandler(CommandHandler handler);

    // Closes every open connection now, as a device that goes away would.
    void DropConnections();

    // The answer the login expects for the salt: crypt(3) of the password. Compare it
    // without printing it.
    std::string ExpectedResponse(const std::string& salt) const;

    Activity Snapshot() const;
    // Waits until the condition holds for what has been seen, at most the time-out.
    bool WaitUntil(const std::function<bool(const Activity&)>& condition,
                   std::chrono::milliseconds timeout) const;
    bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout) const;
    bool WaitForClosed(int count, std::chrono::milliseconds timeout) const;

private:
    friend class Connection;
    void AcceptLoop();
    void Serve(Connection& connection);
    void ServeCommands(Connection& connection);
    bool LogIn(Connection& connection);
    void Record(int connection, std::string_view line);
    void Count(int Activity::*counter);
    CommandHandler FindHandler(const std::string& word) const;

    const std::string password_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Behaviour behaviour_;
    std::map<std::string, CommandHandler> handlers_;
    CommandHandler unknownHandler_;
    std::vector<std::unique_ptr<Connection>> connections_;
    Activity activity_;
    bool stopping_ = false;
};

}  // namespace standin
