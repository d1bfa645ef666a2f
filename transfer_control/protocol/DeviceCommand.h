#pragma once
// The interface through which the connection's worker thread drives every exchange with the
// device after the login. A command object produces the bytes to send, takes the bytes
// received, and says when it is finished and whether it succeeded; it never touches a socket,
// so it can be exercised on byte strings alone.
//
// A command object is created by the control method that runs it and shared with the worker
// while the worker runs it, so it outlives a worker that was let go in the middle of a call
// into it; it is never copied.

#include <cstdint>

class CDeviceCommand {
public:
    virtual ~CDeviceCommand() = default;

    // The command has ended successfully; read by the caller once the worker reports it finished.
    virtual bool IsSucceeded() = 0;
    // The whole request has been produced by BuildRequest.
    virtual bool IsRequestSent() = 0;
    // The reply expected for the request sent last is complete, or the command has given up.
    virtual bool IsReplyComplete() = 0;
    // The worker must run another request-and-reply cycle.
    virtual bool IsActive() = 0;
    // Writes the next piece of the request into buffer (at most size bytes) and returns its
    // length in bytes; 0 sends nothing.
    virtual std::int32_t BuildRequest(char* buffer, std::int32_t size) = 0;
    // Takes the bytes of one receive.
    virtual void OnReply(const char* data, std::int32_t length) = 0;

protected:
    CDeviceCommand() = default;
    CDeviceCommand(const CDeviceCommand&) = delete;
    CDeviceCommand& operator=(const CDeviceCommand&) = delete;
};
