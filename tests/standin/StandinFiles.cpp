#include "tests/standin/StandinFiles.h"

#include <algorithm>
#include <mutex>

namespace standin {

struct FileService::State {
    mutable std::mutex mutex;
    FileBehaviour behaviour;
    std::map<std::string, std::string> files;
    std::vector<UploadRecord> uploads;

    FileBehaviour Behaviour() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return behaviour;
    }
};

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Encode(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            text += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

// Sends an answer as the behaviour asks: line by line, in one burst, or in 4096-byte sends.
bool SendAnswer(Connection& connection, const FileBehaviour& behaviour, const std::string& bytes)
{
    if (behaviour.fillReceives) {
        for (std::size_t offset = 0; offset < bytes.size(); offset += 4096) {
            if (!connection.SendRaw(bytes.substr(offset, 4096)))
                return false;
        }
        return true;
    }
    if (behaviour.burst)
        return connection.SendRaw(bytes);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        end = end == std::string::npos ? bytes.size() : end + 2;
        if (!connection.SendRaw(bytes.substr(start, end - start)))
            return false;
        start = end;
    }
    return true;
}

}  // namespace

std::uint16_t FileService::Crc(const std::string& bytes)
{
    // Bit by bit: CRC-16/XMODEM (polynomial 0x1021, start 0, no reflection, no final XOR).
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

bool FileService::DecodeBase64(const std::string& text, std::string* bytes)
{
    if (text.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        int pads = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            std::uint32_t value = 0;
            if (c == '=') {
                if (i + 4 != text.size() || k < 2)
                    return false;
                ++pads;
            } else {
                if (pads > 0)
                    return false;
                const char* found = std::find(kAlphabet, kAlphabet + 64, c);
                if (found == kAlphabet + 64)
                    return false;
                value = static_cast<std::uint32_t>(found - kAlphabet);
            }
            group = (group << 6) | value;
        }
        const int count = 3 - pads;
        for (int k = 0; k < count; ++k)
            bytes->push_back(static_cast<char>((group >> (16 - 8 * k)) & 0xFF));
    }
    return true;
}

std::string FileService::Frame(const std::string& name, const std::string& bytes)
{
    std::string framed = "D$" + name + ";" + std::to_string(bytes.size()) + ";" + std::to_string(Crc(bytes)) + "\r\n";
    for (std::size_t offset = 0; offset < bytes.size(); offset += 60)
        framed += "D" + Encode(bytes.substr(offset, 60)) + "\r\n";
    framed += "D--eof--\r\n";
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
        bool valid = header->compare(0, 2, "D$") == 0;
        for (;;) {
            std::optional<std::string> data = connection.ReadLine();
            if (!data)
                return;
            if (*data == "D--eof--")
                break;
            ++record.dataLines;
            if (data->empty() || (*data)[0] != 'D' || !DecodeBase64(data->substr(1), &bytes))
                valid = false;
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
                        fields.substr(second + 1) == std::to_string(Crc(bytes));
            }
        }
        record.accepted = valid;
        const FileBehaviour behaviour = state->Behaviour();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (valid)
                state->files[name] = bytes;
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
                listing += "iF" + std::to_string(index++) + ")" + file.first + " " + std::to_string(file.second.size()) +
                           "\r\n";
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
        std::optional<std::string> bytes;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            const auto found = state->files.find(name);
            if (found != state->files.end())
                bytes = found->second;
        }
        if (!bytes) {
            connection.SendLine("eNo such file");
            return;
        }
        std::string framed = Frame(name, *bytes);
        if (behaviour.neverEnd)
            framed.resize(framed.size() - std::string("D--eof--\r\n").size());
        SendAnswer(connection, behaviour, framed);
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
    state_->files[name] = bytes;
}

std::optional<std::string> FileService::Get(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->files.find(name);
    if (found == state_->files.end())
        return std::nullopt;
    return found->second;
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
