#pragma once
// Property persistence: the bag in which a container keeps an object's named values, its
// text form and file, and the exchange an object's load, save and reset share.
//
// The bag's text form, one entry a line in the bag's order:
//     "IP"=text:"192.168.0.100"
//     "Port"=int16:7000
//     "TransactionTimeout"=int32:10000
//     "Visible"=bool:true
//     "Nothing"=empty
// (quoted texts as in the registry store). A bag can hold a secret (a control's password),
// so its file is created readable and writable by its owner only, and a bag file that other
// users may read or write is ignored with a one-line warning on standard error that names
// the file. No value of a bag is ever written anywhere else.

#include "platform/Component.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class PropertyBag : public IPropertyBag {
public:
    static ComPtr<PropertyBag> Create();

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    // Names are compared without regard to ASCII case.
    HRESULT Read(const std::string& name, VarType wanted, Variant* value) override;
    HRESULT Write(const std::string& name, const Variant& value) override;

    const std::vector<std::pair<std::string, Variant>>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

    std::string ToText() const;
    // Replaces the entries with those of a text form; false (and *error, with the line
    // number) when it is not one, leaving the bag as it was.
    bool FromText(const std::string& text, std::string* error = nullptr);

private:
    PropertyBag() = default;
    virtual ~PropertyBag() = default;
    std::vector<std::pair<std::string, Variant>> entries_;
    std::atomic<std::uint32_t> count_{1};
};

// Writes the bag's text form to path, replacing the file at once, owner-only (mode 0600).
bool SavePropertyBagFile(const std::string& path, const PropertyBag& bag, std::string* error = nullptr);

// Loads a bag file into bag. False (and *error) when it cannot be read, is not a bag, or may
// be read or written by other users (then also the warning on standard error); a missing file
// is not loaded either (*missing is set when given).
bool LoadPropertyBagFile(const std::string& path, PropertyBag& bag, std::string* error = nullptr,
                         bool* missing = nullptr);

// The one exchange of an object's persisted properties: the same sequence of calls loads
// them from a bag, saves them into a bag, or resets them to their defaults.
class PropExchange {
public:
    enum class Mode { Load, Save, Reset };

    static PropExchange Loading(IPropertyBag* bag) { return PropExchange(Mode::Load, bag); }
    static PropExchange Saving(IPropertyBag* bag) { return PropExchange(Mode::Save, bag); }
    static PropExchange Resetting() { return PropExchange(Mode::Reset, nullptr); }

    Mode GetMode() const { return mode_; }
    bool IsLoading() const { return mode_ != Mode::Save; }

    // The property-set version, kept in the entry "_Version" as (major << 16) | minor.
    // Load: *versionLoaded := the stored version (defaultVersion when there is none).
    // Save: writes defaultVersion when convert is set, else *versionLoaded.
    // Reset: *versionLoaded := defaultVersion.
    bool ExchangeVersion(std::uint32_t* versionLoaded, std::uint32_t defaultVersion, bool convert);

    // Load: value := the entry converted to the property's type, or the default when the bag
    // lacks it or it does not convert (then false). Save: writes value. Reset: value := default.
    bool ExchangeText(const std::string& name, std::string* value, const std::string& defaultValue);
    bool ExchangeShort(const std::string& name, std::int16_t* value, std::int16_t defaultValue);
    bool ExchangeLong(const std::string& name, std::int32_t* value, std::int32_t defaultValue);
    bool ExchangeBool(const std::string& name, bool* value, bool defaultValue);

private:
    PropExchange(Mode mode, IPropertyBag* bag) : mode_(mode), bag_(bag) {}
    bool Exchange(const std::string& name, VarType type, Variant* value, const Variant& defaultValue);

    Mode mode_;
    IPropertyBag* bag_;
};

}  // namespace platform
