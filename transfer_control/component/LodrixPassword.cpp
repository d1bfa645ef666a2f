#include "transfer_control/component/LodrixPassword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lodrix {

std::string PasswordFileLocation()
{
    if (const char* setting = std::getenv(kPasswordFileSetting); setting != nullptr && *setting != '\0')
        return setting;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::string(config) + "/tarvo/lodrix-password";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.config/tarvo/lodrix-password";
    return std::string();
}

namespace {

// The one-line warning that the file is ignored: it names the file, never what it holds.
std::string IgnoredFile(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "lodrix: ignoring %s: %s\n", path.c_str(), why.c_str());
    return std::string();
}

std::string CannotBeRead(int error)
{
    return std::string("it cannot be read (") + std::strerror(error) + ")";
}

}  // namespace

std::string DefaultPassword()
{
    const std::string path = PasswordFileLocation();
    if (path.empty())
        return std::string();
    // Without blocking: a FIFO or a device under the file's name must not hold up the
    // control's creation; what is open is then checked before a byte is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::string();  // no password set up: the default stays empty
        return IgnoredFile(path, CannotBeRead(errno));
    }

    // The file that is open is the file checked and the file read.
    struct stat status {};
    std::string refusal;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        refusal = "not a regular file";
    else if (status.st_uid != ::geteuid())
        refusal = "it belongs to another user";
    else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        refusal = "other users may read or change it (it must be readable by its owner only, mode 0600)";
    if (!refusal.empty()) {
        ::close(fd);
        return IgnoredFile(path, refusal);
    }

    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int failure = errno;
            ::close(fd);
            return IgnoredFile(path, CannotBeRead(failure));
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.find('\n') != std::string::npos || text.size() > 4096)
            break;
    }
    ::close(fd);
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

}  // namespace lodrix
