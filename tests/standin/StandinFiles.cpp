#include "tests/standin/StandinFiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace standin {

namespace {

// A file kept by the device, with the CRC that its header carries. Its bytes are not a
// string, so that a file received is decoded into memory that nothing clears first.
struct StoredFile {
    std::unique_ptr<char[]> data;
    std::size_t size;
    std::uint16_t crc;

    std::string_view Bytes() const { return {data.get(), size}; }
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
constexpr std::size_t kBlockSize = 60;  // file bytes per data line
constexpr std::size_t kFullLineSize = 1 + kBlockSize / 3 * 4 + 2;  // "D", Base64, CR LF
constexpr const char* kEndLine = "D--eof--\r\n";

// Table k gives the bits of a character in place k of a group of four, already shifted to
// their place among the group's 24 bits; a character outside the alphabet sets a bit above
// them, so that or-ing a group's four entries both assembles and checks it.
using SextetTable = std::array<std::uint32_t, 256>;
constexpr std::uint32_t kNotInAlphabet = 1u << 24;

constexpr std::array<SextetTable, 4> BuildSextets()
{
    std::array<SextetTable, 4> tables{};
    for (unsigned place = 0; place < 4; ++place) {
        for (std::uint32_t& entry : tables[place])
            entry = kNotInAlphabet;
        for (unsigned i = 0; i < 64; ++i)
            tables[place][static_cast<unsigned char>(kAlphabet[i])] = std::uint32_t{i} << (18 - 6 * place);
    }
    return tables;
}

using CrcTable = std::array<std::uint16_t, 256>;
constexpr std::size_t kCrcSlices = 16;

// Table k gives the CRC register for a byte followed by k zero bytes, so that sixteen bytes
// go in at a time, with look-ups that do not wait for one another.
constexpr std::array<CrcTable, kCrcSlices> BuildCrcTables()
{
    std::array<CrcTable, kCrcSlices> tables{};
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

constexpr std::array<SextetTable, 4> kSextets = BuildSextets();
constexpr std::array<CrcTable, kCrcSlices> kCrcTables = BuildCrcTables();

// CRC-16/XMODEM (polynomial 0x1021, start 0, no reflection, no final XOR) of more bytes.
std::uint16_t CrcUpdate(std::uint16_t crc, const unsigned char* data, std::size_t length)
{
    const auto& t = kCrcTables;
    for (; length >= kCrcSlices; length -= kCrcSlices, data += kCrcSlices) {
        // The register goes into the first two of the sixteen bytes.
        crc = static_cast<std::uint16_t>(
            t[15][data[0] ^ (crc >> 8)] ^ t[14][data[1] ^ (crc & 0xFF)] ^ t[13][data[2]] ^ t[12][data[3]] ^
            t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]] ^ t[7][data[8]] ^ t[6][data[9]] ^
            t[5][data[10]] ^ t[4][data[11]] ^ t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]]);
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

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// At most the bytes that a Base64 text of this length decodes to.
constexpr std::size_t DecodedRoom(std::size_t length)
{
    return length / 4 * 3;
}

// Decodes groups of four characters at in to three bytes each at out, which has room for
// one byte more: each group writes four, the fourth being the first of the next group.
// Returns the groups' table entries or-ed together, which hold kNotInAlphabet when any of
// the characters lies outside the alphabet (what was written then means nothing).
std::uint32_t DecodeFullGroups(const unsigned char* in, std::size_t groups, char* out)
{
    const auto& t = kSextets;
    std::uint32_t seen = 0;
    for (const unsigned char* end = in + 4 * groups; in != end; in += 4, out += 3) {
        const std::uint32_t group = t[0][in[0]] | t[1][in[1]] | t[2][in[2]] | t[3][in[3]];
        seen |= group;
        const std::uint32_t word = kLittleEndian ? __builtin_bswap32(group << 8) : group << 8;
        std::memcpy(out, &word, 4);
    }
    return seen;
}

// Writes the bytes of a Base64 text of whole groups at out, which has room for
// DecodedRoom(length) bytes; returns the bytes written, or -1 when it is not such a text
// (what was written then means nothing).
std::ptrdiff_t DecodeGroups(const char* text, std::size_t length, char* out)
{
    if (length % 4 != 0)
        return -1;
    if (length == 0)
        return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const auto& t = kSextets;
    // The last group writes only its own bytes, so the others may write one more.
    const std::size_t groups = length / 4 - 1;
    const std::uint32_t seen = DecodeFullGroups(in, groups, out);
    in += 4 * groups;
    out += 3 * groups;
    // Only the last group may end with one or two "=", which stand for zero bits.
    const int pads = in[3] != '=' ? 0 : in[2] == '=' ? 2 : 1;
    const std::uint32_t group =
        t[0][in[0]] | t[1][in[1]] | (pads == 2 ? 0u : t[2][in[2]]) | (pads > 0 ? 0u : t[3][in[3]]);
    if (((seen | group) & kNotInAlphabet) != 0)
        return -1;
    out[0] = static_cast<char>(group >> 16);
    if (pads < 2)
        out[1] = static_cast<char>(group >> 8);
    if (pads < 1)
        out[2] = static_cast<char>(group);
    return static_cast<std::ptrdiff_t>(3 * groups + 3 - pads);
}

// The bytes of a file being received, decoded line by line into a buffer that grows ahead
// of them, so that a line costs no allocation and no clearing of its own; their CRC is
// taken as they come, in runs of many lines while those are still in the cache.
class ReceivedBytes {
public:
    // Room for length bytes at once (no more than a bound, whatever a header says), and for
    // the one or two bytes that the padding of a last group stands for.
    void Expect(std::size_t length) { Grow(std::min<std::size_t>(length, 64u << 20) + 2); }

    // Appends the bytes of the text; false (nothing appended) when it is not Base64 of
    // whole groups.
    bool AppendDecoded(const char* text, std::size_t length)
    {
        Grow(size_ + DecodedRoom(length));
        const std::ptrdiff_t decoded = DecodeGroups(text, length, bytes_.get() + size_);
        if (decoded < 0)
            return false;
        Added(static_cast<std::size_t>(decoded));
        return true;
    }

    // Takes the full data lines at the front of the text, as many as there are: "D", the 80
    // characters of 60 bytes (no "="), CR LF; returns the bytes of the lines taken. Any
    // other line (a last, shorter one, the end line, a line cut off by the text's end) stops
    // it.
    std::size_t AppendFullLines(const char* text, std::size_t length)
    {
        constexpr std::size_t kGroups = kBlockSize / 3;
        constexpr std::size_t kLine = kFullLineSize;
        const auto* in = reinterpret_cast<const unsigned char*>(text);
        std::size_t taken = 0;
        for (; length - taken >= kLine; taken += kLine) {
            const unsigned char* line = in + taken;
            if (line[0] != 'D' || line[kLine - 2] != '\r' || line[kLine - 1] != '\n')
                break;
            Grow(size_ + kBlockSize + 1);
            if ((DecodeFullGroups(line + 1, kGroups, bytes_.get() + size_) & kNotInAlphabet) != 0)
                break;
            Added(kBlockSize);
        }
        return taken;
    }

    std::size_t Size() const { return size_; }
    std::uint16_t Crc() const { return CrcUpdate(crc_, Data() + crcTaken_, size_ - crcTaken_); }
    // The file received, as the device keeps it; nothing is left here.
    StoredFile Take()
    {
        StoredFile file{nullptr, size_, Crc()};
        file.data = std::move(bytes_);
        room_ = size_ = crcTaken_ = 0;
        crc_ = 0;
        return file;
    }

private:
    static constexpr std::size_t kCrcRun = 4096;

    void Grow(std::size_t room)
    {
        if (room <= room_)
            return;
        room_ = std::max(room, 2 * room_);
        std::unique_ptr<char[]> larger(new char[room_]);
        if (size_ > 0)
            std::memcpy(larger.get(), bytes_.get(), size_);
        bytes_ = std::move(larger);
    }
    void Added(std::size_t count)
    {
        size_ += count;
        if (size_ - crcTaken_ >= kCrcRun) {
            crc_ = CrcUpdate(crc_, Data() + crcTaken_, size_ - crcTaken_);
            crcTaken_ = size_;
        }
    }
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(bytes_.get()); }

    std::unique_ptr<char[]> bytes_;
    std::size_t room_ = 0;
    std::size_t size_ = 0;
    std::uint16_t crc_ = 0;     // of the bytes before crcTaken_
    std::size_t crcTaken_ = 0;
};

// Produces the framing of a file line by line (each with its CR LF), in order; stops early
// and returns false when emit does.
template <typename Emit>
bool FrameLines(const std::string& name, std::string_view bytes, std::uint16_t crc, bool withEndLine, Emit&& emit)
{
    if (!emit("D$" + name + ";" + std::to_string(bytes.size()) + ";" + std::to_string(crc) + "\r\n"))
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    char line[kFullLineSize] = {'D'};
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
    const std::size_t held = bytes->size();
    bytes->resize(held + DecodedRoom(text.size()));
    const std::ptrdiff_t decoded = DecodeGroups(text.data(), text.size(), &(*bytes)[held]);
    bytes->resize(held + (decoded < 0 ? 0 : static_cast<std::size_t>(decoded)));
    return decoded >= 0;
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
        // "D$" name ";" length ";" crc, both compared with what arrives.
        std::string name, length, crc;
        bool valid = header->compare(0, 2, "D$") == 0;
        if (valid) {
            const std::string fields = header->substr(2);
            const std::size_t first = fields.find(';');
            const std::size_t second = first == std::string::npos ? first : fields.find(';', first + 1);
            valid = second != std::string::npos;
            if (valid) {
                name = fields.substr(0, first);
                length = fields.substr(first + 1, second - first - 1);
                crc = fields.substr(second + 1);
            }
        }
        ReceivedBytes bytes;
        if (valid && !length.empty() && length.size() <= 9 &&
            std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
            bytes.Expect(std::stoul(length));
        for (;;) {
            // The full data lines that have arrived go at once; the line after them one by one.
            if (valid) {
                const std::optional<std::string_view> held = connection.HeldBytes();
                if (!held)
                    return;
                const std::size_t taken = bytes.AppendFullLines(held->data(), held->size());
                record.dataLines += taken / kFullLineSize;
                connection.Skip(taken);
            }
            const std::optional<std::string_view> data = connection.ReadFileLine();
            if (!data)
                return;
            if (*data == "D--eof--")
                break;
            ++record.dataLines;
            if (valid && (data->empty() || (*data)[0] != 'D' || !bytes.AppendDecoded(data->data() + 1, data->size() - 1)))
                valid = false;
        }
        valid = valid && length == std::to_string(bytes.Size()) && crc == std::to_string(bytes.Crc());
        const FileBehaviour behaviour = state->Behaviour();
        valid = valid && behaviour.refusedUploads.count(record.announced) == 0;
        record.accepted = valid;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (valid)
                state->files[name] = std::make_shared<const StoredFile>(bytes.Take());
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
                           std::to_string(file.second->size) + "\r\n";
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
        if (FrameLines(name, file->Bytes(), file->crc, !behaviour.neverEnd,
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
    std::unique_ptr<char[]> data(new char[bytes.size()]);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    state_->files[name] = std::make_shared<const StoredFile>(StoredFile{std::move(data), bytes.size(), Crc(bytes)});
}

std::optional<std::string> FileService::Get(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->files.find(name);
    if (found == state_->files.end())
        return std::nullopt;
    return std::string(found->second->Bytes());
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
