#include "tests/standin/StandinFiles.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace standin {

namespace {

// A file kept by the device, with the CRC that its header carries.
struct StoredFile {
    std::string bytes;
    std::uint16_t crc;
};

}  // namespace

struct FileService::State {
    mutable std::mutex mutex;
    FileBehaviour behaviour;
    // Shared with a download that is being sent, so that sending it copies nothing.
    std::map<std::string, std::shared_ptr<const StoredFile>> files;
    std::vector<UploadRecord> uploads;

    FileBehaviour Behaviour() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return behaviour;
    }
};

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0x40;  // a bit that no 6-bit value has
constexpr std::size_t kBlockSize = 60;  // file bytes per data line
constexpr const char* kEndLine = "D--eof--\r\n";

constexpr std::array<std::uint8_t, 256> BuildSextets()
{
    std::array<std::uint8_t, 256> sextets{};
    for (std::uint8_t& sextet : sextets)
        sextet = kNotInAlphabet;
    for (unsigned i = 0; i < 64; ++i)
        sextets[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return sextets;
}

using CrcTable = std::array<std::uint16_t, 256>;

// Table k gives the CRC register for a byte followed by k zero bytes, so that four bytes
// go in at a time.
constexpr std::array<CrcTable, 4> BuildCrcTables()
{
    std::array<CrcTable, 4> tables{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        tables[0][i] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (unsigned i = 0; i < 256; ++i)
            tables[k][i] = static_cast<std::uint16_t>(tables[0][tables[k - 1][i] >> 8] ^ (tables[k - 1][i] << 8));
    }
    return tables;
}

constexpr std::array<std::uint8_t, 256> kSextets = BuildSextets();
constexpr std::array<CrcTable, 4> kCrcTables = BuildCrcTables();

// CRC-16/XMODEM (polynomial 0x1021, start 0, no reflection, no final XOR) of more bytes.
std::uint16_t CrcUpdate(std::uint16_t crc, const unsigned char* data, std::size_t length)
{
    const auto& t = kCrcTables;
    for (; length >= 4; length -= 4, data += 4) {
        // The register goes into the first two of the four bytes.
        crc = static_cast<std::uint16_t>(t[3][data[0] ^ (crc >> 8)] ^ t[2][data[1] ^ (crc & 0xFF)] ^ t[1][data[2]] ^
                                         t[0][data[3]]);
    }
    for (; length > 0; --length, ++data)
        crc = static_cast<std::uint16_t>(t[0][((crc >> 8) ^ *data) & 0xFF] ^ (crc << 8));
    return crc;
}

// Writes the Base64 text of the bytes at out; returns the characters written.
std::size_t EncodeBase64(const unsigned char* bytes, std::size_t length, char* out)
{
    char* const start = out;
    std::size_t i = 0;
    for (; length - i >= 3; i += 3, out += 4) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 0x3F];
        out[2] = kAlphabet[(group >> 6) & 0x3F];
        out[3] = kAlphabet[group & 0x3F];
    }
    if (i < length) {
        const bool two = length - i == 2;
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 0x3F];
        out[2] = two ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out[3] = '=';
        out += 4;
    }
    return static_cast<std::size_t>(out - start);
}

// Appends the bytes of a Base64 text of whole groups; false (and nothing appended) when it
// is not one.
bool DecodeInto(const char* text, std::size_t length, std::string* bytes)
{
    if (length % 4 != 0)
        return false;
    const std::size_t start = bytes->size();
    bytes->resize(start + length / 4 * 3);
    char* out = &(*bytes)[start];
    const auto sextet = [text](std::size_t at) -> std::uint32_t { return kSextets[static_cast<unsigned char>(text[at])]; };
    // Only the last group may end with one or two "=", which stand for zero bits.
    const std::size_t pads = length == 0 || text[length - 1] != '=' ? 0 : text[length - 2] == '=' ? 2 : 1;
    std::uint32_t seen = 0;  // every value looked up, or-ed together
    for (std::size_t i = 0; i < length; i += 4, out += 3) {
        const bool last = i + 4 == length;
        const std::uint32_t a = sextet(i);
        const std::uint32_t b = sextet(i + 1);
        const std::uint32_t c = last && pads == 2 ? 0u : sextet(i + 2);
        const std::uint32_t d = last && pads > 0 ? 0u : sextet(i + 3);
        seen |= a | b | c | d;
        const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = static_cast<char>(group >> 16);
        out[1] = static_cast<char>(group >> 8);
        out[2] = static_cast<char>(group);
    }
    if ((seen & kNotInAlphabet) != 0) {
        bytes->resize(start);
        return false;
    }
    bytes->resize(bytes->size() - pads);
    return true;
}

// Produces the framing of a file line by line (each with its CR LF), in order; stops early
// and returns false when emit does.
template <typename Emit>
bool FrameLines(const std::string& name, const std::string& bytes, std::uint16_t crc, bool withEndLine, Emit&& emit)
{
    if (!emit("D$" + name + ";" + std::to_string(bytes.size()) + ";" + std::to_string(crc) + "\r\n"))
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    char line[1 + kBlockSize / 3 * 4 + 2] = {'D'};
    for (std::size_t offset = 0; offset < bytes.size(); offset += kBlockSize) {
        std::size_t length = 1 + EncodeBase64(data + offset, std::min(kBlockSize, bytes.size() - offset), line + 1);
        line[length++] = '\r';
        line[length++] = '\n';
        if (!emit(std::string_view(line, length)))
            return false;
    }
    return !withEndLine || emit(kEndLine);
}

// Sends an answer as it is built, as the behaviour asks: a send per line, sends of exactly
// 4096 bytes (the last one shorter), or bursts of many lines.
class AnswerSender {
public:
    AnswerSender(Connection& connection, const FileBehaviour& behaviour)
        : connection_(connection), piece_(behaviour.fillReceives ? 4096 : behaviour.burst ? kBurst : 0)
    {
    }

    bool Add(std::string_view bytes)
    {
        held_ += bytes;
        if (piece_ == 0)
            return SendLines();
        std::size_t sent = 0;
        while (held_.size() - sent >= piece_) {
            if (!connection_.SendBytes(held_.data() + sent, piece_))
                return false;
            sent += piece_;
        }
        held_.erase(0, sent);
        return true;
    }

    // Sends what is held, a last line without its CR LF included.
    bool Finish()
    {
        if (piece_ == 0 && !SendLines())
            return false;
        const bool sent = held_.empty() || connection_.SendBytes(held_.data(), held_.size());
        held_.clear();
        return sent;
    }

private:
    static constexpr std::size_t kBurst = 256 << 10;

    bool SendLines()
    {
        std::size_t start = 0;
        for (std::size_t end; (end = held_.find("\r\n", start)) != std::string::npos; start = end + 2) {
            if (!connection_.SendBytes(held_.data() + start, end + 2 - start))
                return false;
        }
        held_.erase(0, start);
        return true;
    }

    Connection& connection_;
    const std::size_t piece_;  // 0: line by line
    std::string held_;
};

bool SendAnswer(Connection& connection, const FileBehaviour& behaviour, const std::string& bytes)
{
    AnswerSender sender(connection, behaviour);
    return sender.Add(bytes) && sender.Finish();
}

}  // namespace

std::uint16_t FileService::Crc(const std::string& bytes)
{
    return CrcUpdate(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool FileService::DecodeBase64(const std::string& text, std::string* bytes)
{
    return DecodeInto(text.data(), text.size(), bytes);
}

std::string FileService::Frame(const std::string& name, const std::string& bytes)
{
    std::string framed;
    FrameLines(name, bytes, Crc(bytes), true, [&framed](std::string_view line) {
        framed += line;
        return true;
    });
    return framed;
}

FileService::FileService(Device& device) : state_(std::make_shared<State>())
{
    std::shared_ptr<State> state = state_;

    device.SetHandler("xupload", [state](Connection& connection, const std::string& line) {
        UploadRecord record;
        record.announced = line.size() > 8 ? line.substr(8) : std::string();
        std::optional<std::string> header = connection.ReadLine();
        if (!header)
            return;
        record.header = *header;
        std::string bytes;
        std::uint16_t crc = 0;  // of the bytes so far, taken as they come
        bool valid = header->compare(0, 2, "D$") == 0;
        for (;;) {
            const std::optional<std::string_view> data = connection.ReadFileLine();
            if (!data)
                return;
            if (*data == "D--eof--")
                break;
            ++record.dataLines;
            const std::size_t held = bytes.size();
            if (valid && (data->empty() || (*data)[0] != 'D' || !DecodeInto(data->data() + 1, data->size() - 1, &bytes)))
                valid = false;
            if (valid)
                crc = CrcUpdate(crc, reinterpret_cast<const unsigned char*>(bytes.data()) + held, bytes.size() - held);
        }
        // "D$" name ";" length ";" crc, both compared with what arrived.
        std::string name;
        if (valid) {
            const std::string fields = header->substr(2);
            const std::size_t first = fields.find(';');
            const std::size_t second = first == std::string::npos ? first : fields.find(';', first + 1);
            valid = second != std::string::npos;
            if (valid) {
                name = fields.substr(0, first);
                valid = fields.substr(first + 1, second - first - 1) == std::to_string(bytes.size()) &&
                        fields.substr(second + 1) == std::to_string(crc);
            }
        }
        record.accepted = valid;
        const FileBehaviour behaviour = state->Behaviour();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (valid)
                state->files[name] = std::make_shared<const StoredFile>(StoredFile{std::move(bytes), crc});
            state->uploads.push_back(record);
        }
        if (behaviour.uploadReply)
            connection.SendLine(*behaviour.uploadReply);
        else
            connection.SendLine(valid ? "iFile received" : "eFile rejected");
    });

    // Deleting all files is not answered: the control reads no reply.
    device.SetHandler("xdelall", [state](Connection&, const std::string&) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->files.clear();
    });

    device.SetHandler("xdir", [state](Connection& connection, const std::string&) {
        const FileBehaviour behaviour = state->Behaviour();
        if (behaviour.rawListing) {
            connection.SendRaw(*behaviour.rawListing);
            return;
        }
        std::string listing;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            listing = "iFn" + std::to_string(static_cast<int>(state->files.size()) + behaviour.countDelta) + "\r\n";
            int index = 1;
            for (const auto& file : state->files)
                listing += "iF" + std::to_string(index++) + ")" + file.first + " " +
                           std::to_string(file.second->bytes.size()) + "\r\n";
        }
        SendAnswer(connection, behaviour, listing);
    });

    device.SetHandler("xdownload", [state](Connection& connection, const std::string& line) {
        const std::string name = line.size() > 10 ? line.substr(10) : std::string();
        const FileBehaviour behaviour = state->Behaviour();
        const auto raw = behaviour.rawFiles.find(name);
        if (raw != behaviour.rawFiles.end()) {
            SendAnswer(connection, behaviour, raw->second);
            return;
        }
        std::shared_ptr<const StoredFile> file;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            const auto found = state->files.find(name);
            if (found != state->files.end())
                file = found->second;
        }
        if (!file) {
            connection.SendLine("eNo such file");
            return;
        }
        AnswerSender sender(connection, behaviour);
        if (FrameLines(name, file->bytes, file->crc, !behaviour.neverEnd,
                       [&sender](std::string_view piece) { return sender.Add(piece); }))
            sender.Finish();
    });
}

void FileService::SetBehaviour(const FileBehaviour& behaviour)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->behaviour = behaviour;
}

void FileService::Put(const std::string& name, const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->files[name] = std::make_shared<const StoredFile>(StoredFile{bytes, Crc(bytes)});
}

std::optional<std::string> FileService::Get(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->files.find(name);
    if (found == state_->files.end())
        return std::nullopt;
    return found->second->bytes;
}

std::vector<std::string> FileService::Names() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::string> names;
    for (const auto& file : state_->files)
        names.push_back(file.first);
    return names;
}

void FileService::Clear()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->files.clear();
    state_->uploads.clear();
}

std::vector<UploadRecord> FileService::Uploads() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->uploads;
}

}  // namespace standin
