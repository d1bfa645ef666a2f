/*
 * Open yields a checked descriptor and its status, which Empty and then Stream take; each reports
 * failure by its return value.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::regularfile {

int Open(int folderFd, const char* path, int flags, struct stat* status, mode_t mode)
{
    if (path == nullptr)
        return -1;
    int fd;
    do {
        fd = ::openat(folderFd, path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat own {};
    struct stat* checked = status != nullptr ? status : &own;
    // The status is filled in even when a FIFO or folder is then refused, and errno gives no
    // reason for that refusal.
    if (::fstat(fd, checked) != 0 || !S_ISREG(checked->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Empty(int fd, const struct stat& status)
{
    // ftruncate leaves the file offset where it was.
    return status.st_size == 0 || ::ftruncate(fd, 0) == 0;
}

std::FILE* Stream(int fd, const char* mode)
{
    // A failed Open's -1 can be passed straight in.
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr)
        ::close(fd);
    return stream;
}

}  // namespace platform::regularfile
