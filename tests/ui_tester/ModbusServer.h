#pragma once
// A real Modbus/TCP server (libmodbus) on 127.0.0.1 on a port the kernel picks, serving one
// connection after the other on a thread of its own. It keeps every request's bytes as
// received and writes the coils and registers of its mapping (addresses 0 to 65535).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _modbus modbus_t;
struct _modbus_mapping_t;

class ModbusServer {
public:
    enum class Mode {
        Serve,         // answers every request with libmodbus's reply
        CloseAtOnce,   // closes each connection as soon as it is accepted
    };

    explicit ModbusServer(Mode mode = Mode::Serve);
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    bool ok() const { return listenSocket_ >= 0; }
    std::uint16_t port() const { return port_; }

    std::vector<std::vector<std::uint8_t>> Requests();
    std::size_t AcceptedConnections();
    // Connections that the client closed (or that the server closed at once).
    std::size_t ClosedConnections();

    bool Coil(int address);
    std::uint16_t Register(int address);
    void SetCoils(int first, int count, bool value);

private:
    void Run();
    void ServeConnection(int client);
    // Waits until the socket is readable; false when the server is being stopped.
    bool WaitReadable(int socket);

    Mode mode_;
    modbus_t* context_ = nullptr;
    _modbus_mapping_t* mapping_ = nullptr;
    int listenSocket_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;

    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::size_t accepted_ = 0;
    std::size_t closed_ = 0;
    std::thread thread_;
};
