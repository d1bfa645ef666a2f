#pragma once
// The stand-in device's file commands: "xupload" (keeps the file it is sent after checking
// its header's length and CRC), "xdir" (lists the files kept, a count line "iFn<count>"
// and one name line "iF<n>)<name> <size>" each) and "xdownload <name>" (sends the file
// framed: header, data lines of 60-byte blocks, end line); "xdelall" empties it. It can be
// told to misbehave.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/standin/StandinDevice.h"

namespace standin {

struct FileBehaviour {
    // Exact bytes sent in answer to "xdir" in place of the listing (hostile listings).
    std::optional<std::string> rawListing;
    // Exact bytes sent in answer to "xdownload <name>" for these names (hostile names in
    // headers, second headers, bad data lines).
    std::map<std::string, std::string> rawFiles;
    // The count line says this many more (or fewer) files than the name lines that follow.
    int countDelta = 0;
    // Files are sent without their end line.
    bool neverEnd = false;
    // Each answer (listing, file) goes out in bursts of many lines (the whole answer in one
    // send up to 256 KB), not in a send per line.
    bool burst = false;
    // Each answer goes out in sends of exactly 4096 bytes, so the control's receives fill.
    bool fillReceives = false;
    // Uploads are answered with this line in place of the usual one.
    std::optional<std::string> uploadReply;
    // Uploads announced under these names are refused ("eFile rejected") and not kept, as by
    // a device that cannot take that one file.
    std::set<std::string> refusedUploads;
};

struct UploadRecord {
    std::string announced;  // the name of the "xupload" line
    std::string header;     // the header line, without its CR LF
    std::size_t dataLines = 0;
    bool accepted = false;
};

class FileService {
public:
    // Installs the three handlers on the device; they keep the service's state alive.
    explicit FileService(Device& device);

    void SetBehaviour(const FileBehaviour& behaviour);

    // The files kept, by name, in the order of their names.
    void Put(const std::string& name, const std::string& bytes);
    std::optional<std::string> Get(const std::string& name) const;
    std::vector<std::string> Names() const;
    void Clear();
    std::vector<UploadRecord> Uploads() const;

    // The framing the device uses, written independently of the control's own code.
    static std::string Frame(const std::string& name, const std::string& bytes);
    static std::uint16_t Crc(const std::string& bytes);
    // false when text is not the Base64 of whole bytes.
    static bool DecodeBase64(const std::string& text, std::string* bytes);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace standin
