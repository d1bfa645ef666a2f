#pragma once
// Shared by the transfer tests: a fresh temporary folder per test, reading and writing
// whole files as bytes, and a deterministic file content of a given size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <unistd.h>

#include "tests/component_layer/TestSupport.h"

namespace transfertest {

using TempFolder = testsupport::TempFolder;

// Makes a folder the current directory while it lives (the upload package goes there).
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path)
    {
        char* old = ::getcwd(nullptr, 0);
        if (old != nullptr) {
            old_ = old;
            std::free(old);
        }
        if (::chdir(path.c_str()) != 0)
            ADD_FAILURE() << "cannot change to " << path;
    }
    ~CurrentDirectory()
    {
        if (!old_.empty() && ::chdir(old_.c_str()) != 0)
            ADD_FAILURE() << "cannot change back to " << old_;
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::string old_;
};

inline std::optional<std::string> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Every byte value, in an order that repeats only after a long stretch.
inline std::string Content(std::size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u ^ seed;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

}  // namespace transfertest
