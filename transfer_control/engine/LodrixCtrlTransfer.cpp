// The control's transfers: upload and download of files, and the one-line commands that
// delete the device's files, restart it and set its clock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/RegularFile.h"
#include "transfer_control/engine/LodrixCtrl.h"
#include "transfer_control/protocol/Crc16.h"
#include "transfer_control/protocol/DownloadCommand.h"
#include "transfer_control/protocol/Framing.h"
#include "transfer_control/protocol/SimpleCommand.h"
#include "transfer_control/protocol/UploadCommand.h"

namespace {

constexpr const char* kPackageName = "package.dat";

// Closes a file on every way out.
class FileCloser {
public:
    explicit FileCloser(std::FILE* file) : file_(file) {}
    ~FileCloser() { Close(); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    std::FILE* Get() const { return file_; }
    // False when the file's bytes could not all be written.
    bool Close()
    {
        std::FILE* file = std::exchange(file_, nullptr);
        return file == nullptr || std::fclose(file) == 0;
    }

private:
    std::FILE* file_;
};

// The local file is read in runs of this many bytes, whole 60-byte blocks, and the data
// lines of each run go into the package in one write.
constexpr std::size_t kBlocksPerRun = 1024;
constexpr std::size_t kRunSize = kBlocksPerRun * framing::kUploadBlockSize;

bool WriteAll(std::FILE* file, const char* bytes, std::size_t length)
{
    return std::fwrite(bytes, 1, length, file) == length;
}

// Writes the package of one local file: the "xupload" line, the header with the length and
// the CRC of the file's bytes, a data line per 60-byte block, the end line. False when the
// local file cannot be read, the package cannot be written, or the bytes of the data lines
// are not those the header describes (the file changed between the two readings).
// betweenPasses, when set, runs after the first reading.
bool WritePackage(std::FILE* local, std::FILE* package, const std::string& name,
                  const std::function<void()>& betweenPasses)
{
    std::unique_ptr<std::uint8_t[]> run(new std::uint8_t[kRunSize]);

    // First pass: the CRC and the length.
    Crc16Accumulator crc;
    Crc16Start(crc);
    Crc16Reset(crc);
    std::uint64_t length = 0;
    for (;;) {
        const std::size_t count = std::fread(run.get(), 1, kRunSize, local);
        Crc16Update(crc, run.get(), count);
        length += count;
        if (count < kRunSize)
            break;
    }
    if (std::ferror(local))
        return false;

    const std::string head = framing::PackageHead(name, length, Crc16Value(crc));
    if (!WriteAll(package, head.data(), head.size()))
        return false;
    if (betweenPasses)
        betweenPasses();

    // Second pass: the data lines. A run shorter than a whole one ends the file, and only
    // it may end with a block of fewer than 60 bytes. The file may have been changed since
    // the first pass: the bytes read now get a length and a CRC of their own, which must be
    // the header's, or the device would get a header that contradicts the data.
    if (std::fseek(local, 0, SEEK_SET) != 0)
        return false;
    Crc16Accumulator sentCrc;
    Crc16Start(sentCrc);
    Crc16Reset(sentCrc);
    std::uint64_t sentLength = 0;
    std::unique_ptr<char[]> lines(new char[framing::DataLinesSize(kRunSize)]);
    for (;;) {
        const std::size_t count = std::fread(run.get(), 1, kRunSize, local);
        sentLength += count;
        if (sentLength > length)  // grown: stop here rather than follow a file that keeps growing
            return false;
        Crc16Update(sentCrc, run.get(), count);
        if (!WriteAll(package, lines.get(), framing::WriteDataLines(run.get(), count, lines.get())))
            return false;
        if (count < kRunSize)
            break;
    }
    if (std::ferror(local) || sentLength != length || Crc16Value(sentCrc) != Crc16Value(crc))
        return false;
    const std::string end = std::string(framing::kEndLine) + framing::kLineEnd;
    return WriteAll(package, end.data(), end.size());
}

// Opens the local file to send: a regular file only, so a FIFO, a device or a folder is
// refused at once instead of blocking or reading for ever.
std::FILE* OpenLocalFile(const std::string& path)
{
    return platform::regularfile::Stream(platform::regularfile::Open(AT_FDCWD, path.c_str(), O_RDONLY), "rb");
}

// Creates the package in the current directory, replacing a file of the process's own that
// is there. The current directory may be shared (such as /tmp): what another user planted
// under the name (a symbolic link, a FIFO, a file of theirs) is refused and left as it
// is, so the package is never written anywhere else. So is the very file being sent:
// replacing it would empty it, as an exclusive open of a file that is open elsewhere is
// refused.
std::FILE* CreatePackage(std::FILE* local)
{
    struct stat package {};
    const int fd = platform::regularfile::Open(AT_FDCWD, kPackageName, O_WRONLY | O_CREAT | O_NOFOLLOW, &package);
    if (fd < 0)
        return nullptr;
    struct stat sent {};
    const bool ours = package.st_uid == ::geteuid();
    const bool sameAsSent = ::fstat(::fileno(local), &sent) == 0 && sent.st_dev == package.st_dev &&
                            sent.st_ino == package.st_ino;
    if (!ours || sameAsSent || !platform::regularfile::Empty(fd, package)) {
        ::close(fd);
        return nullptr;
    }
    return platform::regularfile::Stream(fd, "wb");
}

}  // namespace

std::int16_t CLodrixCtrl::UploadFile(const std::string& szFileName)
{
    if (!IsConnected())
        return -1;
    if (szFileName.empty())
        return 0;
    // The name travels inside protocol lines: a line break in it (possible in a file name
    // here) would cut the command and the header apart, and a ";" would end the header's
    // name, so such a name is refused, by the rule that also keeps such names from being
    // downloaded.
    if (!framing::IsUploadableName(szFileName))
        return 0;
    const std::string deviceSideName = framing::DeviceSideName(szFileName);
    FileCloser local(OpenLocalFile(szFileName));
    if (local.Get() == nullptr)
        return 0;
    FileCloser package(CreatePackage(local.Get()));
    if (package.Get() == nullptr)
        return 0;

    const bool written = WritePackage(local.Get(), package.Get(), deviceSideName, m_betweenUploadPasses);
    local.Close();
    if (!package.Close() || !written) {
        // A package that is not whole, or whose data contradict its header, is never sent:
        // the device would keep a cut or damaged file.
        std::remove(kPackageName);
        return 0;
    }

    m_pCommand = std::make_shared<CUploadCommand>(kPackageName);
    const int result = Transact();
    std::remove(kPackageName);
    m_pCommand = nullptr;
    return static_cast<std::int16_t>(result);
}

std::int16_t CLodrixCtrl::DownloadFile(const std::string& /*szFileName*/, const std::string& szDstDir)
{
    if (!IsConnected())
        return -1;
    if (szDstDir.empty())
        return 0;
    // The command opens the folder now, before anything is sent.
    auto command = std::make_shared<CDownloadCommand>(szDstDir);
    if (!command->HasFolder()) {
        // Nothing would be kept: the download fails before it starts, and, as after every
        // failed exchange, the control disconnects.
        Disconnect();
        return -1;
    }
    m_pCommand = std::move(command);
    const int result = Transact();
    m_pCommand = nullptr;
    return static_cast<std::int16_t>(result);
}

namespace {

int RunSimpleCommand(CLodrixCtrl& control, const std::string& argument, std::int32_t kind)
{
    control.m_pCommand = std::make_shared<CSimpleCommand>(argument, kind);
    const int result = control.Transact();
    control.m_pCommand = nullptr;
    return result;
}

}  // namespace

std::int16_t CLodrixCtrl::Reboot()
{
    return static_cast<std::int16_t>(RunSimpleCommand(*this, "", CSimpleCommand::kReboot));
}

std::int16_t CLodrixCtrl::DeleteFile(const std::string& /*szFileName*/)
{
    return static_cast<std::int16_t>(RunSimpleCommand(*this, "", CSimpleCommand::kDeleteAll));
}

std::string CLodrixCtrl::TimeArgument(std::int16_t hour, std::int16_t min, std::int16_t sec)
{
    if (hour >= 24)
        hour = 0;
    if (min >= 60)
        min = 0;
    if (sec >= 60)
        sec = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%d:%d", hour, min, sec);
    return text;
}

std::int16_t CLodrixCtrl::SetTime(std::int16_t hour, std::int16_t min, std::int16_t sec)
{
    return static_cast<std::int16_t>(RunSimpleCommand(*this, TimeArgument(hour, min, sec), CSimpleCommand::kTime));
}

std::int16_t CLodrixCtrl::SetDate(std::int16_t year, std::int16_t mon, std::int16_t day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d/%d", year, mon, day);
    return static_cast<std::int16_t>(RunSimpleCommand(*this, text, CSimpleCommand::kDate));
}
