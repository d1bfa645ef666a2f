#pragma once
// Opening files that must be regular files: the editor's text files and what the transfers
// read and write. The open never blocks (a FIFO without a partner or a device would hold the
// caller for good), and what is opened is checked on the open descriptor, so a name swapped
// after a check cannot slip anything else in.

#include <sys/stat.h>

#include <cstdio>

namespace platform::regularfile {

// Opens path, relative to the folder descriptor (AT_FDCWD: the current directory), with the
// open flags given plus O_NONBLOCK and O_CLOEXEC; a file it creates gets the mode (0666 unless
// given) less the umask. The descriptor when it names a regular file (its status in *status when
// status is not null), else -1; nothing else is opened or left open. Add O_NOFOLLOW to
// refuse a name that is a symbolic link, dangling or not. Nothing is truncated here: a
// writer truncates once it has checked the file.
int Open(int folderFd, const char* path, int flags, struct stat* status = nullptr, mode_t mode = 0666);

// Empties the open regular file whose status is given, unless it is empty already: emptying
// an empty new file would have the file system flush what is then written to the disk when
// the file is closed. False when it cannot be emptied.
bool Empty(int fd, const struct stat& status);

// A buffered stream on the descriptor (fdopen), which it then owns; nullptr, with the
// descriptor closed, when none can be made.
std::FILE* Stream(int fd, const char* mode);

}  // namespace platform::regularfile
