/*
 * Runs a small Modbus server whose thread accepts one client at a time, records each request and
 * lets libmodbus answer it from a shared mapping. The constructor does the whole set-up and starts
 * the thread last; the destructor wakes it through a pipe and joins it before releasing anything.
 * Requests, counters and mapping are shared with the test's thread and are guarded by one mutex.
 */
#include "tests/ui_tester/ModbusServer.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// Any failure returns early with listenSocket_ at -1, so ok() is false and no thread runs. The
// destructor copes with each such partial state.
ModbusServer::ModbusServer(Mode mode) : mode_(mode) {
    int wake[2];
    if (pipe(wake) != 0) return;
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    context_ = modbus_new_tcp("127.0.0.1", 0);
    // Only coils and holding registers are given room, 65536 of each, so every 16-bit address is
    // valid; the two kinds of read-only inputs get none.
    mapping_ = modbus_mapping_new(65536, 0, 65536, 0);
    if (!context_ || !mapping_) return;
    listenSocket_ = modbus_tcp_listen(context_, 4);
    if (listenSocket_ < 0) return;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listenSocket_);
        listenSocket_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

ModbusServer::~ModbusServer() {
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!write(wakeWrite_, &stop, 1);
        thread_.join();
    }
    if (listenSocket_ >= 0) close(listenSocket_);
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
    if (context_) {
        // The server thread has closed every connection itself.
        modbus_set_socket(context_, -1);
        modbus_free(context_);
    }
    if (mapping_) modbus_mapping_free(mapping_);
}

// The wake pipe is tested first, so stopping wins over waiting data. Any event on the socket
// counts as readable, including a hang-up or error, so that the following accept or receive can
// report it.
bool ModbusServer::WaitReadable(int socket) {
    pollfd fds[2] = {{socket, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN)) return false;
        if (fds[0].revents) return true;
    }
}

void ModbusServer::Run() {
    while (WaitReadable(listenSocket_)) {
        int listening = listenSocket_;
        const int client = modbus_tcp_accept(context_, &listening);
        if (client < 0) continue;
        {
            // The lock ends with this block, because ServeConnection takes the same non-recursive
            // mutex and would otherwise deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            ++accepted_;
        }
        if (mode_ == Mode::Serve) ServeConnection(client);
        close(client);
        modbus_set_socket(context_, -1);
        // Counted only after the socket is closed, so a test that sees the number grow knows the
        // connection is finished.
        std::lock_guard<std::mutex> lock(mutex_);
        ++closed_;
    }
}

void ModbusServer::ServeConnection(int client) {
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (WaitReadable(client)) {
        const int received = modbus_receive(context_, query);
        if (received < 0) return;  // the client has closed the connection
        if (received == 0) continue;
        // Held across the reply as well: whoever sees the request in Requests() also finds its
        // effect in the coils and registers.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.emplace_back(query, query + received);
        modbus_reply(context_, query, received, mapping_);
    }
}

std::vector<std::vector<std::uint8_t>> ModbusServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t ModbusServer::AcceptedConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

std::size_t ModbusServer::ClosedConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

// The address indexes the table directly and must lie from 0 to 65535.
bool ModbusServer::Coil(int address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return mapping_->tab_bits[address] != 0;
}

std::uint16_t ModbusServer::Register(int address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return mapping_->tab_registers[address];
}

// Sets first up to first + count - 1, so SetCoils(300, 20, true) ends at coil 319.
void ModbusServer::SetCoils(int first, int count, bool value) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = first; i < first + count; ++i) mapping_->tab_bits[i] = value ? 1 : 0;
}
