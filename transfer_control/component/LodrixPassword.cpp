#include "transfer_control/component/LodrixPassword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

std::string DefaultPassword()
{
    const std::string path = PasswordFileLocation();
    if (path.empty())
        return std::string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::string();  // no password set up: the default stays empty

    // The permissions of the file that is open, so the file checked is the file read.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        std::fprintf(stderr, "lodrix: ignoring %s: not a regular file\n", path.c_str());
        return std::string();
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        std::fprintf(stderr, "lodrix: ignoring %s: other users may read or change it (it must be readable by its owner only, mode 0600)\n",
                     path.c_str());
        return std::string();
    }

    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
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
