/*
 * Checks how named, typed values are kept in a property bag, written as text, stored in a file and
 * exchanged with an object's fields. The bag is the common ground: the text and file tests fill
 * one, send it out and compare a second bag with it. The exchange tests run one sequence of calls
 * against it in reset, save and load mode. Much of the rest covers refusals: unfit text leaves the
 * bag as it was, and a file open to other users is not loaded.
 */
#include "platform/PropertyBag.h"

#include "tests/component_layer/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>

namespace {

using platform::PropertyBag;
using platform::PropExchange;
using platform::Variant;
using platform::VarType;
using testsupport::TempFolder;

TEST(PropertyBag, KeepsEntriesInOrderAndReplacesInPlace) {
    auto bag = PropertyBag::Create();
    bag->Write("_Version", Variant::Int32(0x10000));
    bag->Write("IP", Variant::Text("192.168.0.100"));
    bag->Write("Port", Variant::Int16(7000));
    // Names are matched without regard to case. The new value takes over the old entry, which
    // keeps its place and its first spelling, so the count stays at 3.
    bag->Write("ip", Variant::Text("10.0.0.1"));  // the same entry
    ASSERT_EQ(bag->Entries().size(), 3u);
    EXPECT_EQ(bag->Entries()[0].first, "_Version");
    EXPECT_EQ(bag->Entries()[1].first, "IP");
    EXPECT_EQ(bag->Entries()[1].second, Variant::Text("10.0.0.1"));
    EXPECT_EQ(bag->Entries()[2].first, "Port");
}

TEST(PropertyBag, ReadConvertsToTheWantedTypeAndTellsAMissingEntry) {
    auto bag = PropertyBag::Create();
    bag->Write("Port", Variant::Text("7001"));
    bag->Write("Big", Variant::Int32(70000));
    Variant value;
    EXPECT_EQ(bag->Read("PORT", VarType::Int16, &value), platform::S_OK);
    EXPECT_EQ(value, Variant::Int16(7001));
    // Asking for Empty means no conversion: the value comes back in the type it was stored with.
    EXPECT_EQ(bag->Read("Port", VarType::Empty, &value), platform::S_OK);
    EXPECT_EQ(value, Variant::Text("7001"));
    // 70000 is above 32767, so the entry exists but does not fit; a missing entry has a code of
    // its own.
    EXPECT_EQ(bag->Read("Big", VarType::Int16, &value), platform::DISP_E_OVERFLOW);
    EXPECT_EQ(bag->Read("Nothing", VarType::Text, &value), platform::E_INVALIDARG);
}

TEST(PropertyBag, TextFormRoundTrip) {
    auto bag = PropertyBag::Create();
    bag->Write("_Version", Variant::Int32(65536));
    bag->Write("IP", Variant::Text("192.168.0.100"));
    // The name needs escaping for its quotes and line break, the value for its backslash and
    // control bytes. The length is given because the value holds zero bytes, where a plain literal
    // would stop: 16 written characters plus the literal's closing zero make 17.
    bag->Write("Odd \"name\"\n", Variant::Text(std::string("line\r\nbreak \\ \xE9\0", 17)));
    // The lowest Int16, which a reader that checked the range before applying the sign would
    // refuse.
    bag->Write("Port", Variant::Int16(-32768));
    bag->Write("TransactionTimeout", Variant::Int32(10000));
    bag->Write("Flag", Variant::Bool(false));
    bag->Write("Nothing", Variant());
    const std::string text = bag->ToText();
    // Compares the exact form of the first two lines only, up to the entry with the odd name.
    EXPECT_EQ(text.substr(0, text.find("\"Odd")), "\"_Version\"=int32:65536\n\"IP\"=text:\"192.168.0.100\"\n");

    auto read = PropertyBag::Create();
    std::string error;
    ASSERT_TRUE(read->FromText(text, &error)) << error;
    EXPECT_EQ(read->Entries(), bag->Entries());
}

class BadBagText : public ::testing::TestWithParam<std::string> {};

// The bag has an entry beforehand, so a refused text that cleared it or added to it would show.
// The last text matters most: its first line is good and its second is not, and even the good line
// must not be taken over.
TEST_P(BadBagText, IsRefusedAndLeavesTheBagAsItWas) {
    auto bag = PropertyBag::Create();
    bag->Write("Keep", Variant::Int16(1));
    std::string error;
    EXPECT_FALSE(bag->FromText(GetParam(), &error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(bag->Entries().size(), 1u);
    EXPECT_EQ(bag->Entries()[0].second, Variant::Int16(1));
}

// Each text has one flaw, such as a name without quotes, an unknown type, a number beyond 16 bits
// or a blank before the digits.
INSTANTIATE_TEST_SUITE_P(Texts, BadBagText,
                         ::testing::Values("IP=text:\"x\"", "\"IP\"text:\"x\"", "\"IP\"=txt:\"x\"", "\"IP\"=text:x",
                                           "\"Port\"=int16:70000", "\"Port\"=int16:", "\"Port\"=int16: 1",
                                           "\"Port\"=int32:1.5", "\"F\"=bool:yes", "\"N\"=empty:1",
                                           "\"IP\"=text:\"x\"\n\"Port\"=int16:x"));

TEST(PropertyBagFile, IsOwnerOnlyAndLoadsBack) {
    TempFolder folder;
    const std::string path = folder.File("control.bag");
    auto bag = PropertyBag::Create();
    bag->Write("Password", Variant::Text("s3cret"));
    bag->Write("Port", Variant::Int16(7000));
    ASSERT_TRUE(platform::SavePropertyBagFile(path, *bag));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto read = PropertyBag::Create();
    std::string error;
    ASSERT_TRUE(platform::LoadPropertyBagFile(path, *read, &error)) << error;
    EXPECT_EQ(read->Entries(), bag->Entries());

    // saving again replaces the file and keeps it owner-only
    bag->Write("Port", Variant::Int16(7001));
    ASSERT_TRUE(platform::SavePropertyBagFile(path, *bag));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

class ExposedBagFile : public ::testing::TestWithParam<mode_t> {};

// A bag can hold the password: a file that other users may read or change is ignored with
// a warning that names the file and never shows what is in it.
TEST_P(ExposedBagFile, IsIgnoredWithAWarningThatShowsNoValue) {
    TempFolder folder;
    const std::string path = folder.File("control.bag");
    auto bag = PropertyBag::Create();
    bag->Write("Password", Variant::Text("s3cret-value"));
    ASSERT_TRUE(platform::SavePropertyBagFile(path, *bag));
    // The file was saved properly and only its mode is changed, so the mode is the sole reason for
    // the refusal.
    ASSERT_EQ(::chmod(path.c_str(), GetParam()), 0);

    auto read = PropertyBag::Create();
    std::string error;
    ::testing::internal::CaptureStderr();
    const bool loaded = platform::LoadPropertyBagFile(path, *read, &error);
    // Ends the capture before the checks, so that their own messages reach the terminal.
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(read->Entries().empty());
    EXPECT_NE(warning.find(path), std::string::npos) << warning;
    // Searches for just the beginning of the value, so a shortened copy in the message is caught
    // too.
    EXPECT_EQ(warning.find("s3cret"), std::string::npos);
    EXPECT_EQ(error.find("s3cret"), std::string::npos);
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
}

// Each mode adds something to 0600. A single read or write bit for the group or for others, as in
// 0640 or 0602, is enough for refusal.
INSTANTIATE_TEST_SUITE_P(Modes, ExposedBagFile, ::testing::Values(0644, 0640, 0604, 0620, 0602, 0660));

TEST(PropertyBagFile, MissingOrBrokenFileLoadsNothing) {
    TempFolder folder;
    auto read = PropertyBag::Create();
    bool missing = false;
    EXPECT_FALSE(platform::LoadPropertyBagFile(folder.File("none"), *read, nullptr, &missing));
    EXPECT_TRUE(missing);

    const std::string path = folder.File("broken.bag");
    { std::ofstream(path) << "not a bag\n"; }
    // Without owner-only permissions the file would be refused for its mode, and its text would
    // never be parsed.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(platform::LoadPropertyBagFile(path, *read, &error, &missing));
    // The flag was left true by the call above, so the loader must set it back to false itself.
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;

    EXPECT_FALSE(platform::LoadPropertyBagFile(folder.Path(), *read, &error));  // a folder
}

// A small persisted object, as a control's DoPropExchange is written: one sequence of
// exchanges for load, save and reset.
struct Persisted {
    // Each field starts with something other than its default in Exchange, so the checks prove
    // that the exchange wrote it.
    std::uint32_t version = 0;
    std::string ip;
    std::int16_t port = 0;
    std::int32_t timeout = 0;
    bool flag = false;
    // The order of the calls is the order of the entries in a saved bag. The last argument of the
    // property calls is the default, used on reset and when a loaded entry is missing or unfit.
    void Exchange(PropExchange& px) {
        px.ExchangeVersion(&version, 0x10000, true);
        px.ExchangeText("IP", &ip, "192.168.0.100");
        px.ExchangeShort("Port", &port, 7000);
        px.ExchangeLong("TransactionTimeout", &timeout, 10000);
        px.ExchangeBool("Flag", &flag, true);
    }
};

TEST(PropExchange, ResetSaveAndLoadShareOneSequence) {
    Persisted object;
    PropExchange reset = PropExchange::Resetting();
    object.Exchange(reset);
    EXPECT_EQ(object.version, 0x10000u);
    EXPECT_EQ(object.ip, "192.168.0.100");
    EXPECT_EQ(object.port, 7000);
    EXPECT_EQ(object.timeout, 10000);
    EXPECT_TRUE(object.flag);

    object.ip = "10.1.2.3";
    object.port = 7001;
    auto bag = PropertyBag::Create();
    PropExchange save = PropExchange::Saving(bag.Get());
    object.Exchange(save);
    ASSERT_EQ(bag->Entries().size(), 5u);
    const char* names[] = {"_Version", "IP", "Port", "TransactionTimeout", "Flag"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(bag->Entries()[i].first, names[i]);
    EXPECT_EQ(bag->Entries()[0].second, Variant::Int32(0x10000));
    EXPECT_EQ(bag->Entries()[2].second, Variant::Int16(7001));

    Persisted loaded;
    PropExchange load = PropExchange::Loading(bag.Get());
    loaded.Exchange(load);
    EXPECT_EQ(loaded.ip, "10.1.2.3");
    EXPECT_EQ(loaded.port, 7001);
    EXPECT_EQ(loaded.timeout, 10000);
}

TEST(PropExchange, LoadTakesDefaultsForMissingOrUnfitEntriesAndConvertsTheVersion) {
    auto bag = PropertyBag::Create();
    bag->Write("_Version", Variant::Int32(0x20003));
    // 99999 cannot become an Int16, so Port falls back to 7000 and the load goes on: the text 2500
    // is still converted for the next entry.
    bag->Write("Port", Variant::Int32(99999));  // does not fit 16 bits
    bag->Write("TransactionTimeout", Variant::Text("2500"));
    Persisted object;
    PropExchange load = PropExchange::Loading(bag.Get());
    object.Exchange(load);
    EXPECT_EQ(object.version, 0x20003u);
    EXPECT_EQ(object.ip, "192.168.0.100");
    EXPECT_EQ(object.port, 7000);
    EXPECT_EQ(object.timeout, 2500);

    // data of another version is saved again as version 1.0
    auto saved = PropertyBag::Create();
    PropExchange save = PropExchange::Saving(saved.Get());
    object.Exchange(save);
    // The object still holds 0x20003 from loading, but the true passed to ExchangeVersion makes
    // the save write 0x10000.
    EXPECT_EQ(saved->Entries()[0].second, Variant::Int32(0x10000));

    // without conversion the version read is kept
    std::uint32_t version = 0x20003;
    auto kept = PropertyBag::Create();
    PropExchange keep = PropExchange::Saving(kept.Get());
    keep.ExchangeVersion(&version, 0x10000, false);
    EXPECT_EQ(kept->Entries()[0].second, Variant::Int32(0x20003));
}

}  // namespace
