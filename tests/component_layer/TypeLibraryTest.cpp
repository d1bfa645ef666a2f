/*
 * Checks how a type description is searched and how a call on one of its members is checked before
 * it is made. Interface builds a small type with two properties and two methods; the parameterized
 * test sends each Call row through PrepareInvoke and compares the result code, the member found
 * and the converted arguments. The other tests look types up by identifier and name, read and
 * write identifiers as text, and format result codes. No test depends on another, since each
 * builds its own data.
 */
#include "platform/TypeLibrary.h"

#include <gtest/gtest.h>

namespace {

using platform::DispId;
using platform::HRESULT;
using platform::InvokeKind;
using platform::MemberKind;
using platform::Variant;
using platform::VarType;

// The dispids have gaps, so the rows can ask for 0 and 12, which no member has. SetTime is the one
// member with parameters, so it carries the checks of several arguments at once.
platform::TypeDesc Interface() {
    platform::TypeDesc type;
    type.name = "_DThing";
    type.members = {
        {1, "IP", MemberKind::Property, VarType::Text, {}},
        {2, "Port", MemberKind::Property, VarType::Int16, {}},
        {5, "Connect", MemberKind::Method, VarType::Int16, {}},
        {11, "SetTime", MemberKind::Method, VarType::Int16,
         {{"hour", VarType::Int16}, {"min", VarType::Int16}, {"sec", VarType::Int16}}},
    };
    return type;
}

// A request and its outcome. Rows that fail leave converted empty, and the test does not read it
// for them.
struct Call {
    DispId dispid;
    InvokeKind kind;
    std::vector<Variant> arguments;
    HRESULT hr;
    std::vector<Variant> converted;  // when hr is S_OK
};

class PrepareInvokeCases : public ::testing::TestWithParam<Call> {};

TEST_P(PrepareInvokeCases, ChecksAndConverts) {
    const Call& c = GetParam();
    // A named local, so that a member pointer into the description can still be followed in the
    // checks below.
    const platform::TypeDesc type = Interface();
    const platform::MemberDesc* member = nullptr;
    // The sentinel shows whether the output was written: a failure must leave it in place, while a
    // successful call without arguments must replace it with an empty vector.
    std::vector<Variant> converted{Variant::Text("untouched")};
    EXPECT_EQ(platform::PrepareInvoke(type, c.dispid, c.kind, c.arguments, &member, &converted), c.hr);
    if (c.hr == platform::S_OK) {
        // ASSERT ends the test on null, because the next check dereferences the pointer.
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->dispid, c.dispid);
        EXPECT_EQ(converted, c.converted);
    } else {
        // No member is reported on any failure, even when the dispid exists and only the arguments
        // are wrong, as for dispid 5 with one argument.
        EXPECT_EQ(member, nullptr);
        EXPECT_EQ(converted, std::vector<Variant>{Variant::Text("untouched")});
    }
}

const HRESULT kOk = platform::S_OK;

// A get takes no argument and a put exactly one; asking for a member with the wrong kind gives the
// same code as an unknown dispid. Arguments take the declared type: Int32 7001 and text "7002"
// become Int16, 40000 is above 32767 and overflows, "port" is a mismatch. An empty Variant still
// counts as an argument. SetTime accepts 25, 61 and 60, so types are checked here but not the
// range of a clock time.
INSTANTIATE_TEST_SUITE_P(
    Table, PrepareInvokeCases,
    ::testing::Values(
        Call{1, InvokeKind::PropertyGet, {}, kOk, {}},
        Call{1, InvokeKind::PropertyPut, {Variant::Text("10.0.0.1")}, kOk, {Variant::Text("10.0.0.1")}},
        Call{2, InvokeKind::PropertyPut, {Variant::Int32(7001)}, kOk, {Variant::Int16(7001)}},
        Call{2, InvokeKind::PropertyPut, {Variant::Text("7002")}, kOk, {Variant::Int16(7002)}},
        Call{2, InvokeKind::PropertyPut, {Variant::Int32(40000)}, platform::DISP_E_OVERFLOW, {}},
        Call{2, InvokeKind::PropertyPut, {Variant::Text("port")}, platform::DISP_E_TYPEMISMATCH, {}},
        Call{2, InvokeKind::PropertyPut, {}, platform::DISP_E_BADPARAMCOUNT, {}},
        Call{2, InvokeKind::PropertyPut, {Variant::Int16(1), Variant::Int16(2)}, platform::DISP_E_BADPARAMCOUNT, {}},
        Call{2, InvokeKind::PropertyGet, {Variant::Int16(1)}, platform::DISP_E_BADPARAMCOUNT, {}},
        Call{2, InvokeKind::Method, {}, platform::DISP_E_MEMBERNOTFOUND, {}},
        Call{5, InvokeKind::Method, {}, kOk, {}},
        Call{5, InvokeKind::PropertyGet, {}, platform::DISP_E_MEMBERNOTFOUND, {}},
        Call{5, InvokeKind::Method, {Variant()}, platform::DISP_E_BADPARAMCOUNT, {}},
        Call{11, InvokeKind::Method, {Variant::Int16(25), Variant::Int32(61), Variant::Text("60")}, kOk,
             {Variant::Int16(25), Variant::Int16(61), Variant::Int16(60)}},
        Call{11, InvokeKind::Method, {Variant::Int16(1), Variant::Int16(2)}, platform::DISP_E_BADPARAMCOUNT, {}},
        Call{12, InvokeKind::Method, {}, platform::DISP_E_MEMBERNOTFOUND, {}},
        Call{0, InvokeKind::PropertyGet, {}, platform::DISP_E_MEMBERNOTFOUND, {}}));

// The results are compared with the addresses of the elements, so FindType must point into
// library.types and not at a copy. Such a pointer lasts only as long as the vector is not
// reallocated.
TEST(TypeLibrary, FindsTypesByIdentifierAndName) {
    platform::TypeLibraryDesc library;
    platform::TypeDesc first = Interface();
    // The optional is dereferenced unchecked, which relies on the literal being well formed.
    first.guid = *platform::GuidFromText("{00000000-0000-0000-0000-000000000001}");
    platform::TypeDesc second;
    second.name = "Thing";
    second.kind = platform::TypeKind::Class;
    second.guid = *platform::GuidFromText("{00000000-0000-0000-0000-000000000002}");
    library.types = {first, second};
    EXPECT_EQ(platform::FindType(library, second.guid), &library.types[1]);
    EXPECT_EQ(platform::FindType(library, "_DThing"), &library.types[0]);
    EXPECT_EQ(platform::FindType(library, platform::Guid{}), nullptr);
    EXPECT_EQ(platform::FindType(library, "_DOther"), nullptr);
}

// Lower case goes in and upper case comes out, so reading accepts either case and writing settles
// on one. The last two groups fill data4 byte by byte in reading order, from B7 to 0D.
TEST(Guid, TextRoundTripAndRejects) {
    const auto guid = platform::GuidFromText("{cfc09e0b-c759-4e8f-b761-8589d1ff450d}");
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(guid->data1, 0xCFC09E0Bu);
    EXPECT_EQ(guid->data2, 0xC759);
    EXPECT_EQ(guid->data3, 0x4E8F);
    EXPECT_EQ(guid->data4[0], 0xB7);
    EXPECT_EQ(guid->data4[7], 0x0D);
    EXPECT_EQ(platform::GuidToText(*guid), "{CFC09E0B-C759-4E8F-B761-8589D1FF450D}");
    // Beside the empty text, each entry breaks one rule: no braces, a digit too few, a digit too
    // many, a hyphen one place late, a letter beyond F, and a blank in place of a hyphen.
    for (const char* bad : {"", "CFC09E0B-C759-4E8F-B761-8589D1FF450D", "{CFC09E0B-C759-4E8F-B761-8589D1FF450}",
                            "{CFC09E0B-C759-4E8F-B761-8589D1FF450DA}", "{CFC09E0BC-759-4E8F-B761-8589D1FF450D}",
                            "{CFC09E0B-C759-4E8F-B761-8589D1FF450G}", "{CFC09E0B-C759-4E8F-B761 8589D1FF450D}"}) {
        EXPECT_FALSE(platform::GuidFromText(bad).has_value()) << bad;
    }
}

// Codes are padded to eight hexadecimal digits. A code without a known name, such as 0x80001234,
// is printed as the number alone, with no empty parentheses.
TEST(ResultText, NamesTheSelfRegistrationFailures) {
    EXPECT_EQ(platform::ResultText(platform::SELFREG_E_TYPELIB), "0x80040200 (SELFREG_E_TYPELIB)");
    EXPECT_EQ(platform::ResultText(platform::SELFREG_E_CLASS), "0x80040201 (SELFREG_E_CLASS)");
    EXPECT_EQ(platform::ResultText(platform::S_OK), "0x00000000 (S_OK)");
    EXPECT_EQ(platform::ResultText(platform::RPC_E_WRONG_THREAD), "0x8001010E (RPC_E_WRONG_THREAD)");
    EXPECT_EQ(platform::ResultText(platform::MakeFailure(0x80001234u)), "0x80001234");
}

}  // namespace
