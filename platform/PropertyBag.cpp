/*
 * Keeps named values as an ordered list of typed entries, turns the list into text and back, and
 * stores that text in an owner-only file. PropExchange works on top of such a bag: its typed calls
 * wrap a value in a Variant and go through Exchange, which reads, writes or defaults it according
 * to the mode. Names are found by a linear scan over their lower-case forms. Text is parsed into a
 * separate list that replaces the entries only when every line is good, so a failed load leaves
 * the bag unchanged.
 */
#include "platform/PropertyBag.h"

#include "platform/ComponentText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace component_io;

namespace {

std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// ParseValue accepts the tags written here, so a new VarType needs a case in both; without one
// here its values would be saved as "empty".
std::string ValueText(const Variant& value) {
    switch (value.Type()) {
    case VarType::Empty: return "empty";
    case VarType::Bool: return value.BoolValue() ? "bool:true" : "bool:false";
    case VarType::Int16: return "int16:" + std::to_string(value.Int16Value());
    case VarType::Int32: return "int32:" + std::to_string(value.Int32Value());
    case VarType::Text: return "text:" + QuoteText(value.TextValue());
    }
    return "empty";
}

bool ParseValue(const std::string& text, Variant* value) {
    if (text == "empty") {
        *value = Variant();
        return true;
    }
    if (text == "bool:true" || text == "bool:false") {
        *value = Variant::Bool(text == "bool:true");
        return true;
    }
    // The first colon ends the tag, so later colons stay in the value: text:"a:b" splits into text
    // and "a:b".
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string tag = text.substr(0, colon);
    const std::string rest = text.substr(colon + 1);
    if (tag == "text") {
        std::size_t pos = 0;
        std::string unquoted;
        if (!UnquoteText(rest, &pos, &unquoted) || pos != rest.size()) return false;
        *value = Variant::Text(std::move(unquoted));
        return true;
    }
    VarType type;
    // Bool is not among these tags, so anything but the two exact forms above, such as "bool:yes",
    // is refused.
    if (tag == "int16") type = VarType::Int16;
    else if (tag == "int32") type = VarType::Int32;
    else return false;
    // Blanks are refused before ChangeType sees the number, so "int16: 7" is not an entry.
    if (rest.empty() || rest.find_first_of(" \t") != std::string::npos) return false;
    return Succeeded(Variant::Text(rest).ChangeType(type, value));
}

}  // namespace

// The count starts at 1 and Attach takes over that first reference, so there is no AddRef here.
ComPtr<PropertyBag> PropertyBag::Create() { return ComPtr<PropertyBag>::Attach(new PropertyBag()); }

HRESULT PropertyBag::QueryInterface(const Guid& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IUnknown::kIid || iid == IPropertyBag::kIid) {
        *object = static_cast<IPropertyBag*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t PropertyBag::AddRef() { return count_.fetch_add(1) + 1; }

std::uint32_t PropertyBag::Release() {
    // The count left comes from the atomic step itself; reading count_ again could let two threads
    // both see zero and delete the bag twice.
    const std::uint32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT PropertyBag::Read(const std::string& name, VarType wanted, Variant* value) {
    if (value == nullptr) return E_POINTER;
    const std::string key = Lower(name);
    for (const auto& entry : entries_) {
        if (Lower(entry.first) != key) continue;
        // Asking for Empty means "as stored": the value is handed over without conversion.
        if (wanted == VarType::Empty) {
            *value = entry.second;
            return S_OK;
        }
        return entry.second.ChangeType(wanted, value);
    }
    return E_INVALIDARG;
}

HRESULT PropertyBag::Write(const std::string& name, const Variant& value) {
    const std::string key = Lower(name);
    for (auto& entry : entries_) {
        if (Lower(entry.first) == key) {
            // Only the value changes: writing "port" over an entry "Port" keeps the old spelling
            // and place.
            entry.second = value;
            return S_OK;
        }
    }
    entries_.emplace_back(name, value);
    return S_OK;
}

std::string PropertyBag::ToText() const {
    std::string out;
    for (const auto& entry : entries_) out += QuoteText(entry.first) + "=" + ValueText(entry.second) + "\n";
    return out;
}

bool PropertyBag::FromText(const std::string& text, std::string* error) {
    std::vector<std::pair<std::string, Variant>> entries;
    const std::vector<std::string> lines = SplitTextLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Blank lines are skipped but still counted, so the number in the error is the line's
        // place in the text.
        const std::string& line = lines[i];
        if (line.empty()) continue;
        std::size_t pos = 0;
        std::string name;
        Variant value;
        if (!UnquoteText(line, &pos, &name) || pos >= line.size() || line[pos] != '=' ||
            !ParseValue(line.substr(pos + 1), &value)) {
            if (error != nullptr) *error = "line " + std::to_string(i + 1) + " is not an entry";
            return false;
        }
        bool replaced = false;
        for (auto& entry : entries) {
            // A repeated name follows the rule of Write: "Port"=int16:1 and then "PORT"=int16:2
            // leave one entry, Port, with 2.
            if (Lower(entry.first) == Lower(name)) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced) entries.emplace_back(std::move(name), std::move(value));
    }
    entries_ = std::move(entries);
    return true;
}

bool SavePropertyBagFile(const std::string& path, const PropertyBag& bag, std::string* error) {
    // Mode 0600 has no group or other bits, which LoadPropertyBagFile demands before it reads a
    // file.
    return ReplaceFile(path, bag.ToText(), false, 0600, error);
}

bool LoadPropertyBagFile(const std::string& path, PropertyBag& bag, std::string* error, bool* missing) {
    if (missing != nullptr) *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT && missing != nullptr) *missing = true;
        if (error != nullptr) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // The status is taken from the open descriptor, so it describes the very file that is read
    // below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error != nullptr) *error = path + " is not a regular file";
        return false;
    }
    // The mask is 0077: mode 0640 leaves 0040 and is refused, while 0600 leaves 0 and passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        std::fprintf(stderr, "warning: %s is ignored: other users may read or change it (it should be mode 0600)\n",
                     path.c_str());
        if (error != nullptr) *error = path + " may be read or changed by other users";
        return false;
    }
    std::string bytes;
    const bool read = ReadAll(fd, &bytes);
    ::close(fd);
    if (!read) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    std::string why;
    if (!bag.FromText(bytes, &why)) {
        if (error != nullptr) *error = path + ": " + why;
        return false;
    }
    return true;
}

// After Load or Reset *value holds a variant of the property's type, even when Load returns false,
// so the callers can unwrap it without checking the result.
bool PropExchange::Exchange(const std::string& name, VarType type, Variant* value, const Variant& defaultValue) {
    switch (mode_) {
    case Mode::Reset:
        *value = defaultValue;
        return true;
    case Mode::Save:
        return bag_ != nullptr && Succeeded(bag_->Write(name, *value));
    case Mode::Load:
        if (bag_ != nullptr) {
            // Reading into a separate variant keeps a failed conversion from touching *value.
            Variant read;
            if (Succeeded(bag_->Read(name, type, &read)) && read.Type() == type) {
                *value = read;
                return true;
            }
        }
        *value = defaultValue;
        return false;
    }
    return false;
}

bool PropExchange::ExchangeVersion(std::uint32_t* versionLoaded, std::uint32_t defaultVersion, bool convert) {
    const auto asVariant = [](std::uint32_t version) { return Variant::Int32(static_cast<std::int32_t>(version)); };
    // The version travels as a signed Int32 and is cast back on loading, so one with the top bit
    // set survives: 0x80010000 is stored as -2147418112. Version 1.2 is 65538.
    Variant value = asVariant(mode_ == Mode::Save && !convert ? *versionLoaded : defaultVersion);
    const bool ok = Exchange("_Version", VarType::Int32, &value, asVariant(defaultVersion));
    if (mode_ != Mode::Save) *versionLoaded = static_cast<std::uint32_t>(value.Int32Value());
    return ok;
}

bool PropExchange::ExchangeText(const std::string& name, std::string* value, const std::string& defaultValue) {
    Variant v = Variant::Text(*value);
    const bool ok = Exchange(name, VarType::Text, &v, Variant::Text(defaultValue));
    // IsLoading is true for Reset as well, so both modes copy the result back; Save leaves the
    // caller's value alone.
    if (IsLoading()) *value = v.TextValue();
    return ok;
}

bool PropExchange::ExchangeShort(const std::string& name, std::int16_t* value, std::int16_t defaultValue) {
    Variant v = Variant::Int16(*value);
    // An entry of another type, such as int32, loads here if ChangeType can make an Int16 of it;
    // otherwise the default is used.
    const bool ok = Exchange(name, VarType::Int16, &v, Variant::Int16(defaultValue));
    if (IsLoading()) *value = v.Int16Value();
    return ok;
}

bool PropExchange::ExchangeLong(const std::string& name, std::int32_t* value, std::int32_t defaultValue) {
    Variant v = Variant::Int32(*value);
    const bool ok = Exchange(name, VarType::Int32, &v, Variant::Int32(defaultValue));
    if (IsLoading()) *value = v.Int32Value();
    return ok;
}

bool PropExchange::ExchangeBool(const std::string& name, bool* value, bool defaultValue) {
    Variant v = Variant::Bool(*value);
    const bool ok = Exchange(name, VarType::Bool, &v, Variant::Bool(defaultValue));
    if (IsLoading()) *value = v.BoolValue();
    return ok;
}

}  // namespace platform
