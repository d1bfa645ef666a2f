#pragma once
// The component layer's basic vocabulary: result codes, class and interface identifiers,
// dispatch identifiers and invocation kinds. The layer stands in for the in-process
// component model the system was designed on: libraries that register their classes,
// objects created by class identifier, late-bound calls by dispatch identifier.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A 32-bit result code: 0 and above succeed, negative values (the top bit set) fail.
using HRESULT = std::int32_t;

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }
constexpr HRESULT MakeFailure(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

constexpr HRESULT E_NOTIMPL = MakeFailure(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeFailure(0x80004002u);
constexpr HRESULT E_POINTER = MakeFailure(0x80004003u);
constexpr HRESULT E_FAIL = MakeFailure(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeFailure(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeFailure(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = MakeFailure(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeFailure(0x80070057u);

constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeFailure(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeFailure(0x80020005u);
constexpr HRESULT DISP_E_OVERFLOW = MakeFailure(0x8002000Au);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeFailure(0x8002000Eu);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeFailure(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeFailure(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = MakeFailure(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeFailure(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeFailure(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = MakeFailure(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeFailure(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeFailure(0x800401F9u);

// A call into an apartment-threaded object from a thread other than the one that created it.
constexpr HRESULT RPC_E_WRONG_THREAD = MakeFailure(0x8001010Eu);

// Connection points (the same numbers as the two self-registration failures below, as on
// the original platform; each is only ever returned by its own kind of call).
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeFailure(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeFailure(0x80040202u);

// Self-registration: the type library could not be registered (or unregistered), a class
// could not.
constexpr HRESULT SELFREG_E_TYPELIB = MakeFailure(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = MakeFailure(0x80040201u);

// The code as "0x80040200", with its name where the layer knows one ("SELFREG_E_TYPELIB"
// for the shared numbers), for messages of the registration command.
std::string ResultText(HRESULT hr);

// A class, interface or type-library identifier (128 bits).
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    bool operator==(const Guid& other) const;
    bool operator!=(const Guid& other) const { return !(*this == other); }
    bool operator<(const Guid& other) const;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal, as the registry keeps it.
std::string GuidToText(const Guid& guid);
// Reads the same form (either case, braces required); std::nullopt when it is not one.
std::optional<Guid> GuidFromText(const std::string& text);

// Dispatch identifier of a property, method or event.
using DispId = std::int32_t;

// What a late-bound call asks of a member.
enum class InvokeKind : std::int32_t {
    Method = 1,
    PropertyGet = 2,
    PropertyPut = 4,
};

}  // namespace platform
