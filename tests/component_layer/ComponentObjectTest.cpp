// A component library used as a container uses one: registered into a temporary registry
// with the registration command, created by class identifier through dlopen, called by
// dispatch identifier, connected to for events, saved into and loaded from a property bag.

#include "platform/Component.h"
#include "platform/ComponentClient.h"
#include "platform/ComponentRegistration.h"
#include "platform/ComponentServer.h"
#include "platform/PropertyBag.h"
#include "platform/Registry.h"

#include "tests/component_layer/SampleComponent.h"
#include "tests/component_layer/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dlfcn.h>

namespace {

using namespace platform;
using testsupport::CommandResult;
using testsupport::RunCommand;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

// The build supplies these paths as macros. The tests pass a path through RealPath before
// comparing it with a registry entry, because registration writes the resolved form.
const std::string kSampleLibrary = SAMPLE_LIBRARY;
const std::string kNoEntryLibrary = NOENTRY_LIBRARY;
const std::string kRegsvr = REGSVR_COMMAND;

// Resolves links and relative parts. realpath needs a buffer of PATH_MAX bytes and returns null
// for a path that does not exist, which becomes an empty string here.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Keeps a path with spaces together as one argument of the command line. The path itself must hold
// no single quote, which would end the quoting early.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Reads the raw bytes for exact comparison. A file that cannot be opened gives an empty string,
// the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Root() { return kClassesRoot; }
std::string ClassKey() { return ClassKeyPath(sample::kClassId); }
std::string PageKey() { return ClassKeyPath(sample::kPageId); }
// The key of the type library itself, above its version key 1.0, so checking that it is absent
// covers the version and everything below it.
std::string TypeLibKey() { return Root() + "\\TypeLib\\" + GuidToText(sample::kLibraryId); }

// Gives each test its own registry file in a temporary folder. TARVO_REGISTRY names that file for
// the code in this program as well as for the registration command, so what Register writes in the
// other process is what Store and Create read here. A test that needs the sample class must call
// Register first, since the registry starts without it.
class ComponentLibrary : public ::testing::Test {
protected:
    // Runs after the test body has returned and its local ComPtrs have released their objects, so
    // the libraries they kept in use can be let go before the next test starts.
    void TearDown() override { FreeUnusedLibraries(); }

    CommandResult Regsvr(const std::string& arguments) { return RunCommand(Quoted(kRegsvr) + " " + arguments); }

    // A failed ASSERT_EQ leaves only this helper, not the test that called it. The test then goes
    // on with nothing registered, and the first failure in the log is the one to read.
    void Register() {
        const CommandResult result = Regsvr(Quoted(kSampleLibrary));
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    // Returns a snapshot of the registry as it is now; call it again after a change. It uses
    // EXPECT_EQ because the ASSERT macros cannot be used in a function that returns a value.
    RegistryStore Store() {
        RegistryStore store;
        std::string error;
        EXPECT_EQ(ReadRegistry(&store, &error), S_OK) << error;
        return store;
    }

    // Creates the sample control through the registry entries, so Register must have run. A
    // failure is recorded with its error text but does not stop the test, which is why callers
    // check the pointer before using it.
    ComPtr<IDispatch> Create() {
        ComPtr<IDispatch> control;
        std::string error;
        EXPECT_EQ(CreateInstance(sample::kClassIdText, &control, &error), S_OK) << error;
        return control;
    }

    // Reads a property and records a failed read with its DISPID, since the reported source line
    // is the same for every caller.
    static Variant Get(IDispatch* control, DispId dispid) {
        Variant value;
        EXPECT_EQ(GetProperty(control, dispid, &value), S_OK) << "DISPID " << dispid;
        return value;
    }

    // Must stay above registry_: members are initialised in the order of declaration, and
    // registry_ takes its file path from this folder.
    TempFolder folder_;
    ScopedEnv registry_{"TARVO_REGISTRY", folder_.File("registry")};
    // Clears the switch that makes the class step fail, so a value inherited from the calling
    // shell cannot break Register. One test sets it again for its own scope.
    ScopedEnv noFailure_{sample::kFailClassRegistration, std::nullopt};
};

TEST_F(ComponentLibrary, RegistrationWritesEveryEntry) {
    const CommandResult result = Regsvr(Quoted(kSampleLibrary));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string library = RealPath(kSampleLibrary);
    EXPECT_NE(result.output.find("DllRegisterServer in " + library + " succeeded"), std::string::npos)
        << result.output;

    const RegistryStore store = Store();
    // the control class
    EXPECT_EQ(store.GetValue(ClassKey(), ""), "Sample Control");
    EXPECT_EQ(store.GetValue(ClassKey() + "\\InprocServer32", ""), library);
    EXPECT_EQ(store.GetValue(ClassKey() + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_TRUE(store.KeyExists(ClassKey() + "\\Control"));
    EXPECT_EQ(store.GetValue(ClassKey() + "\\ToolboxBitmap32", ""), library + ", 1");
    EXPECT_EQ(store.GetValue(ClassKey() + "\\MiscStatus", ""), "0");
    // Numbers are stored as decimal text: 0x20491 is 2 * 65536 + 1169, which gives 132241. The
    // parent key holds its own separate value, 0.
    EXPECT_EQ(store.GetValue(ClassKey() + "\\MiscStatus\\1", ""), "132241");  // 0x20491
    EXPECT_EQ(store.GetValue(ClassKey() + "\\ProgID", ""), "Sample.SampleCtrl.1");
    EXPECT_EQ(store.GetValue(ClassKey() + "\\TypeLib", ""), GuidToText(sample::kLibraryId));
    EXPECT_EQ(store.GetValue(ClassKey() + "\\Version", ""), "1.0");
    EXPECT_EQ(store.GetValue(Root() + "\\Sample.SampleCtrl.1", ""), "Sample Control");
    // The link runs both ways: the class key names the ProgID, and the ProgID key leads back to
    // the class identifier.
    EXPECT_EQ(store.GetValue(Root() + "\\Sample.SampleCtrl.1\\CLSID", ""), sample::kClassIdText);
    // the page: its identifier and name, the library as its server; its ProgID never
    EXPECT_EQ(store.GetValue(PageKey(), ""), "Sample Property Page");
    EXPECT_EQ(store.GetValue(PageKey() + "\\InprocServer32", ""), library);
    EXPECT_FALSE(store.KeyExists(PageKey() + "\\ProgID"));
    EXPECT_FALSE(store.KeyExists(Root() + "\\" + sample::kPageProgId));
    // the type library and its interfaces
    EXPECT_EQ(store.GetValue(TypeLibKey() + "\\1.0", ""), "Sample Control module");
    EXPECT_EQ(store.GetValue(TypeLibKey() + "\\1.0\\FLAGS", ""), "2");
    EXPECT_EQ(store.GetValue(TypeLibKey() + "\\1.0\\409\\linux", ""), library);
    // The folder of the library without its closing slash: /opt/x/libs.so would give /opt/x.
    EXPECT_EQ(store.GetValue(TypeLibKey() + "\\1.0\\HELPDIR", ""), library.substr(0, library.rfind('/')));
    // Both the dispatch interface and the event interface must point back to the type library and
    // its version.
    for (const auto& [iid, name] : {std::pair{sample::kDispatchId, "_DSample"}, {sample::kEventsId, "_DSampleEvents"}}) {
        EXPECT_EQ(store.GetValue(InterfaceKeyPath(iid), ""), name);
        EXPECT_EQ(store.GetValue(InterfaceKeyPath(iid) + "\\TypeLib", ""), GuidToText(sample::kLibraryId));
        EXPECT_EQ(store.GetValue(InterfaceKeyPath(iid) + "\\TypeLib", "Version"), "1.0");
    }
    // the class itself is not an interface
    EXPECT_FALSE(store.KeyExists(InterfaceKeyPath(sample::kClassId)));

    // registering again changes nothing
    const std::string before = ReadFile(folder_.File("registry"));
    // The comparison is byte for byte, so a second registration that added a duplicate or moved an
    // entry would fail it, not only one that changed a value.
    Register();
    EXPECT_EQ(ReadFile(folder_.File("registry")), before);
}

TEST_F(ComponentLibrary, UnregistrationRemovesEveryEntryAndNothingElse) {
    // Entries of other components are placed under the same parent keys first. The foreign
    // interface names a different type library, so an unregistration that cleared the whole CLSID
    // or Interface branch would be caught below.
    ASSERT_EQ(EditRegistry([](RegistryStore& store) {
                  return store.SetValue(Root() + "\\CLSID\\{00000000-0000-0000-0000-000000000001}", "", "other") &&
                         store.SetValue(Root() + "\\Interface\\{00000000-0000-0000-0000-000000000002}\\TypeLib", "",
                                        "{00000000-0000-0000-0000-000000000003}");
              }),
              S_OK);
    Register();
    const CommandResult result = Regsvr("-u " + Quoted(kSampleLibrary));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("DllUnregisterServer in"), std::string::npos) << result.output;

    const RegistryStore store = Store();
    EXPECT_FALSE(store.KeyExists(ClassKey()));
    EXPECT_FALSE(store.KeyExists(PageKey()));
    EXPECT_FALSE(store.KeyExists(Root() + "\\Sample.SampleCtrl.1"));
    EXPECT_FALSE(store.KeyExists(TypeLibKey()));
    EXPECT_FALSE(store.KeyExists(InterfaceKeyPath(sample::kDispatchId)));
    EXPECT_FALSE(store.KeyExists(InterfaceKeyPath(sample::kEventsId)));
    EXPECT_EQ(store.GetValue(Root() + "\\CLSID\\{00000000-0000-0000-0000-000000000001}", ""), "other");
    EXPECT_TRUE(store.KeyExists(Root() + "\\Interface\\{00000000-0000-0000-0000-000000000002}"));

    // a library that is not registered cannot have its type library removed
    const CommandResult again = Regsvr("-u " + Quoted(kSampleLibrary));
    // Exit code 1 means that the entry point was called and returned a failure. A library that
    // cannot be loaded or lacks the entry point ends with 3 or 4 instead.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("SELFREG_E_TYPELIB"), std::string::npos) << again.output;
}

TEST_F(ComponentLibrary, AStoreThatCannotBeWrittenFailsTheTypeLibraryStep) {
    const std::string path = folder_.File("not-a-store");
    { std::ofstream(path) << "something else\n"; }
    // Overrides the fixture's registry path until the end of this test; being a local, it is
    // destroyed before the fixture's own setting.
    ScopedEnv elsewhere("TARVO_REGISTRY", path);
    const CommandResult result = Regsvr(Quoted(kSampleLibrary));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("failed"), std::string::npos) << result.output;
    // The type library step comes before the class step, so a store that accepts no write at all
    // is reported with the type library code and not with SELFREG_E_CLASS.
    EXPECT_NE(result.output.find("0x80040200 (SELFREG_E_TYPELIB)"), std::string::npos) << result.output;
    // A file that is not a registry must survive as it was and must not be replaced by a fresh
    // store.
    EXPECT_EQ(ReadFile(path), "something else\n");
}

TEST_F(ComponentLibrary, AFailedClassStepAnswersSelfregEClassAndRollsNothingBack) {
    // The command inherits the environment, so the switch reaches the library inside the other
    // process.
    ScopedEnv failing(sample::kFailClassRegistration, std::string("1"));
    const CommandResult result = Regsvr(Quoted(kSampleLibrary));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("0x80040201 (SELFREG_E_CLASS)"), std::string::npos) << result.output;
    const RegistryStore store = Store();
    // The type library was written before the class step failed, and it stays. After a failure
    // with this code the registry is therefore partly filled.
    EXPECT_TRUE(store.KeyExists(TypeLibKey() + "\\1.0"));
    EXPECT_FALSE(store.KeyExists(ClassKey()));
}

TEST_F(ComponentLibrary, RegistrationCommandReportsWhatItCannotDo) {
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    const std::string textFile = folder_.File("plain.so");
    { std::ofstream(textFile) << "not a library\n"; }
    // The exit code tells the stage that was reached: 2 for wrong arguments, 3 for a file that is
    // missing or cannot be loaded, 4 for a library without the wanted entry point. A lone -u is a
    // usage error because no library follows it.
    const Case cases[] = {
        {"", 2, "usage: tarvo-regsvr [-u] <library.so>"},
        {"-u", 2, "usage"},
        {Quoted(kSampleLibrary) + " extra", 2, "usage"},
        {Quoted(folder_.File("missing.so")), 3, "cannot find"},
        {Quoted(textFile), 3, "cannot load"},
        {Quoted(kNoEntryLibrary), 4, "has no DllRegisterServer"},
        {"-u " + Quoted(kNoEntryLibrary), 4, "has no DllUnregisterServer"},
    };
    for (const Case& c : cases) {
        const CommandResult result = Regsvr(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << ": " << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << ": " << result.output;
    }
    // The registry file comes into being with the first write, and this test never registers
    // anything, so the file must not exist.
    EXPECT_FALSE(std::ifstream(folder_.File("registry")).good());  // nothing was written
}

TEST_F(ComponentLibrary, ObjectCreatedByClassIdentifierAnswersByDispatchIdentifier) {
    Register();
    ComPtr<IDispatch> control = Create();
    ASSERT_TRUE(control);

    // a new object has its defaults
    EXPECT_EQ(Get(control.Get(), sample::kName), Variant::Text("sample"));
    EXPECT_EQ(Get(control.Get(), sample::kCount), Variant::Int16(7));
    EXPECT_EQ(Get(control.Get(), sample::kTotal), Variant::Int32(100000));
    EXPECT_EQ(Get(control.Get(), sample::kEnabled), Variant::Bool(true));

    // puts convert to the declared type
    EXPECT_EQ(PutProperty(control.Get(), sample::kCount, Variant::Int32(8)), S_OK);
    EXPECT_EQ(Get(control.Get(), sample::kCount), Variant::Int16(8));
    // The single byte E9 is not valid UTF-8 on its own. Reading it back unchanged shows that text
    // passes through without being recoded.
    EXPECT_EQ(PutProperty(control.Get(), sample::kName, Variant::Text("caf\xE9")), S_OK);
    EXPECT_EQ(Get(control.Get(), sample::kName), Variant::Text("caf\xE9"));
    EXPECT_EQ(PutProperty(control.Get(), sample::kEnabled, Variant::Int16(0)), S_OK);
    EXPECT_EQ(Get(control.Get(), sample::kEnabled), Variant::Bool(false));

    Variant sum;
    // Arguments may have different integer types; 2 as Int16 and 40 as Int32 give an Int32 result.
    EXPECT_EQ(CallMethod(control.Get(), sample::kAdd, {Variant::Int16(2), Variant::Int32(40)}, &sum), S_OK);
    EXPECT_EQ(sum, Variant::Int32(42));

    // wrong calls are refused with their codes and change nothing
    Variant ignored;
    EXPECT_EQ(GetProperty(control.Get(), 99, &ignored), DISP_E_MEMBERNOTFOUND);
    // 40000 is above 32767, the largest Int16, so the put is refused and not cut down to 16 bits.
    EXPECT_EQ(PutProperty(control.Get(), sample::kCount, Variant::Int32(40000)), DISP_E_OVERFLOW);
    EXPECT_EQ(PutProperty(control.Get(), sample::kCount, Variant::Text("many")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(CallMethod(control.Get(), sample::kAdd, {Variant::Int16(2)}, &ignored), DISP_E_BADPARAMCOUNT);
    // A property is not callable as a method, even though its identifier is known to the control.
    EXPECT_EQ(CallMethod(control.Get(), sample::kCount, {}, &ignored), DISP_E_MEMBERNOTFOUND);
    // Still the 8 put above: neither the overflow nor the unfit text reached the stored value.
    EXPECT_EQ(Get(control.Get(), sample::kCount), Variant::Int16(8));

    // its description
    std::uint32_t count = 0;
    EXPECT_EQ(control->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    const TypeDesc* type = nullptr;
    ASSERT_EQ(control->GetTypeInfo(0, &type), S_OK);
    EXPECT_EQ(type->name, "_DSample");
    EXPECT_EQ(type->guid, sample::kDispatchId);
    // Six members: the properties Name, Count, Total and Enabled and the methods Add and Ping.
    EXPECT_EQ(type->members.size(), 6u);

    // its interfaces
    HRESULT hr = E_FAIL;
    EXPECT_TRUE(control.As<IPersistPropertyBag>(&hr));
    EXPECT_TRUE(control.As<IConnectionPointContainer>(&hr));
    // A control is not its own factory. The failed query must give an empty pointer and also
    // report the reason through hr.
    EXPECT_FALSE(control.As<IClassFactory>(&hr));
    EXPECT_EQ(hr, E_NOINTERFACE);
    ComPtr<IUnknown> byInterfaceId;
    // The control answers to the identifier of its own dispatch interface as well as to the
    // general IDispatch one.
    EXPECT_EQ(control->QueryInterface(sample::kDispatchId, byInterfaceId.PutVoid()), S_OK);

    // a second object keeps its own state
    ComPtr<IDispatch> other = Create();
    // The first object holds 8 by now, so the default 7 shows that the value is not shared between
    // objects.
    EXPECT_EQ(Get(other.Get(), sample::kCount), Variant::Int16(7));
}

TEST_F(ComponentLibrary, EventsReachTheConnectedSinks) {
    Register();
    ComPtr<IDispatch> control = Create();
    ASSERT_TRUE(control);

    // The sinks write into these vectors by reference, so the vectors are declared before the
    // sinks and must exist for as long as Ping can reach them.
    std::vector<std::pair<DispId, std::vector<Variant>>> firstEvents;
    std::vector<std::pair<DispId, std::vector<Variant>>> secondEvents;
    auto first = EventSink::Create(sample::kEventsId, [&](DispId id, const std::vector<Variant>& args) {
        firstEvents.emplace_back(id, args);
    });
    auto second = EventSink::Create(sample::kEventsId, [&](DispId id, const std::vector<Variant>& args) {
        secondEvents.emplace_back(id, args);
    });

    Variant called;
    // Ping returns the number of sinks it called. With none connected it still succeeds and
    // returns 0.
    ASSERT_EQ(CallMethod(control.Get(), sample::kPing, {Variant::Text("nobody")}, &called), S_OK);
    EXPECT_EQ(called, Variant::Int16(0));

    std::uint32_t firstCookie = 0;
    std::uint32_t secondCookie = 0;
    ASSERT_EQ(ConnectEvents(control.Get(), sample::kEventsId, first.Get(), &firstCookie), S_OK);
    ASSERT_EQ(ConnectEvents(control.Get(), sample::kEventsId, second.Get(), &secondCookie), S_OK);
    // The cookie is the only handle for disconnecting, so two live connections must never share
    // one.
    EXPECT_NE(firstCookie, secondCookie);
    ASSERT_EQ(CallMethod(control.Get(), sample::kPing, {Variant::Text("hello")}, &called), S_OK);
    EXPECT_EQ(called, Variant::Int16(2));
    ASSERT_EQ(firstEvents.size(), 1u);
    EXPECT_EQ(firstEvents[0].first, sample::kPinged);
    EXPECT_EQ(firstEvents[0].second, std::vector<Variant>{Variant::Text("hello")});
    EXPECT_EQ(secondEvents.size(), 1u);

    EXPECT_EQ(DisconnectEvents(control.Get(), sample::kEventsId, firstCookie), S_OK);
    // A cookie is good for one disconnect; using it again finds no connection and must not touch
    // the second sink.
    EXPECT_EQ(DisconnectEvents(control.Get(), sample::kEventsId, firstCookie), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(CallMethod(control.Get(), sample::kPing, {Variant::Text("again")}, &called), S_OK);
    EXPECT_EQ(called, Variant::Int16(1));
    EXPECT_EQ(firstEvents.size(), 1u);
    // The disconnected sink stays at one event, while the second has received both hello and
    // again.
    EXPECT_EQ(secondEvents.size(), 2u);

    // no other event interface; a sink that cannot take calls is refused
    std::uint32_t cookie = 0;
    // kDispatchId is an interface that the control implements, but not one for which it sends
    // events.
    EXPECT_EQ(ConnectEvents(control.Get(), sample::kDispatchId, first.Get(), &cookie), CONNECT_E_NOCONNECTION);
    auto notASink = PropertyBag::Create();
    EXPECT_EQ(ConnectEvents(control.Get(), sample::kEventsId, notASink.Get(), &cookie), CONNECT_E_CANNOTCONNECT);

    // a destroyed control lets go of the sinks still connected
    control.Reset();
    // AddRef returns the new count: one reference held by the variable plus the one just added
    // makes 2. A result of 3 would mean that the destroyed control still held the sink. The
    // Release below undoes the extra reference.
    EXPECT_EQ(second->AddRef(), 2u);
    second->Release();
}

TEST_F(ComponentLibrary, PropertiesGoIntoTheContainersBagAndComeBack) {
    Register();
    ComPtr<IDispatch> control = Create();
    ASSERT_TRUE(control);
    ComPtr<IPersistPropertyBag> persist = control.As<IPersistPropertyBag>();
    ASSERT_TRUE(persist);
    Guid classId;
    EXPECT_EQ(persist->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, sample::kClassId);

    // S_FALSE is a success code too, so the answer has to be compared with the exact value and not
    // tested for failure.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    PutProperty(control.Get(), sample::kName, Variant::Text("saved"));
    PutProperty(control.Get(), sample::kCount, Variant::Int16(9));
    EXPECT_EQ(persist->IsDirty(), S_OK);

    auto bag = PropertyBag::Create();
    // The first flag asks the control to clear its dirty state, the second to write every property
    // and not only changed ones. Total and Enabled are therefore saved with their defaults, and
    // with the version entry that makes five.
    ASSERT_EQ(persist->Save(bag.Get(), true, true), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(bag->Entries().size(), 5u);
    const char* order[] = {"_Version", "Name", "Count", "Total", "Enabled"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(bag->Entries()[i].first, order[i]);
    // The version is packed with the major number in the upper 16 bits, so 0x10000 is 1.0.
    EXPECT_EQ(bag->Entries()[0].second, Variant::Int32(0x10000));
    const std::string path = folder_.File("form.bag");
    ASSERT_TRUE(SavePropertyBagFile(path, *bag));

    // A new bag and a new object are used from here on, so the values checked below can only have
    // come through the file.
    auto loadedBag = PropertyBag::Create();
    ASSERT_TRUE(LoadPropertyBagFile(path, *loadedBag));
    ComPtr<IDispatch> restored = Create();
    ComPtr<IPersistPropertyBag> restoredPersist = restored.As<IPersistPropertyBag>();
    ASSERT_EQ(restoredPersist->Load(loadedBag.Get()), S_OK);
    EXPECT_EQ(Get(restored.Get(), sample::kName), Variant::Text("saved"));
    EXPECT_EQ(Get(restored.Get(), sample::kCount), Variant::Int16(9));
    EXPECT_EQ(Get(restored.Get(), sample::kTotal), Variant::Int32(100000));

    // InitNew puts an object that was already loaded back to its defaults: Count goes from 9 to 7.
    ASSERT_EQ(restoredPersist->InitNew(), S_OK);
    EXPECT_EQ(Get(restored.Get(), sample::kName), Variant::Text("sample"));
    EXPECT_EQ(Get(restored.Get(), sample::kCount), Variant::Int16(7));
}

// The library's own copy of the layer counts its objects; the program's copy is apart.
TEST_F(ComponentLibrary, TheLibraryStaysLoadedWhileItsObjectsOrLocksLive) {
    Register();
    ComPtr<IDispatch> control = Create();
    ASSERT_TRUE(control);
    // RTLD_NOLOAD returns a handle only when the library is already loaded, so the check cannot
    // load it by accident. The handle still adds a reference, which the dlclose further down must
    // give back before the library can really be unloaded.
    void* handle = ::dlopen(kSampleLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded by creating the object";
    // Looking the function up through this handle reaches the library's own count and not that of
    // the program.
    auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(handle, "DllCanUnloadNow"));
    ASSERT_NE(canUnloadNow, nullptr);

    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_EQ(ModuleLockCount(), 0);  // the program's own count
    // Returns how many libraries were let go; the living control keeps this one in use.
    EXPECT_EQ(FreeUnusedLibraries(), 0u);
    control.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject(sample::kClassId, IClassFactory::kIid, factory.PutVoid()), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // a held factory
    ASSERT_EQ(factory->LockServer(true), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // a lock
    // The lock belongs to the library and not to the factory that set it, so a newly obtained
    // factory can take it off again.
    ASSERT_EQ(GetClassObject(sample::kClassId, IClassFactory::kIid, factory.PutVoid()), S_OK);
    ComPtr<IUnknown> aggregated;
    // The factory is passed only as some outer object that is not null; the class refuses
    // aggregation and creates nothing, so the counts stay as they were.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IUnknown::kIid, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    ::dlclose(handle);

    // With no object, factory or lock left, exactly one library is let go.
    EXPECT_EQ(FreeUnusedLibraries(), 1u);
    // created again, the library is loaded again
    control = Create();
    ASSERT_TRUE(control);
    EXPECT_EQ(Get(control.Get(), sample::kCount), Variant::Int16(7));
}

TEST_F(ComponentLibrary, ThePageClassIsCreatableButOffersNoDispatch) {
    Register();
    ComPtr<IUnknown> page;
    EXPECT_EQ(CreateInstance(sample::kPageId, IUnknown::kIid, page.PutVoid()), S_OK);
    EXPECT_TRUE(page);
    ComPtr<IDispatch> dispatch;
    // The class is found and its factory works; only the requested interface is missing. The
    // answer is therefore E_NOINTERFACE and not a registration error.
    EXPECT_EQ(CreateInstance(sample::kPageId, IDispatch::kIid, dispatch.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(dispatch);
}

TEST_F(ComponentLibrary, CreationFailuresSayWhy) {
    const std::string unknownClass = "{00000000-0000-0000-0000-0000000000AA}";
    struct Case {
        std::string description;
        std::function<bool(RegistryStore&)> edit;
        std::string classId;
        HRESULT hr;
        std::string errorPart;
    };
    // The returned function copies the path, because the argument may be a temporary that is gone
    // before the loop runs the edit.
    const auto registerPath = [&](const std::string& path) {
        return [=](RegistryStore& store) {
            return store.SetValue(Root() + "\\CLSID\\" + unknownClass + "\\InprocServer32", "", path);
        };
    };
    // The rows share one registry and their order matters: the unregistered row must come before
    // the first edit, and each later edit replaces the path that the previous one wrote. Each row
    // also gets one step further: reading the identifier, finding the class, checking the path,
    // loading the library, finding the entry point, asking for the factory.
    const Case cases[] = {
        {"not a class identifier", nullptr, "Lodrix.LodrixCtrl.1", CO_E_CLASSSTRING, "not a class identifier"},
        {"not registered", nullptr, unknownClass, REGDB_E_CLASSNOTREG, "not registered"},
        {"relative path", registerPath("libcomponent_sample.so"), unknownClass, CO_E_DLLNOTFOUND, "not an absolute path"},
        {"missing library", registerPath(folder_.File("gone.so")), unknownClass, CO_E_DLLNOTFOUND, "cannot load"},
        {"no entry point", registerPath(RealPath(kNoEntryLibrary)), unknownClass, CO_E_ERRORINDLL,
         "has no DllGetClassObject"},
        {"class not in the library", registerPath(RealPath(kSampleLibrary)), unknownClass, CLASS_E_CLASSNOTAVAILABLE,
         "has no factory"},
    };
    for (const Case& c : cases) {
        // A row without an edit uses the registry as the rows before it left it.
        if (c.edit) {
            ASSERT_EQ(EditRegistry(c.edit), S_OK) << c.description;
        }
        // Declared inside the loop so that a pointer or message left from one row cannot satisfy
        // the next.
        ComPtr<IDispatch> object;
        std::string error;
        EXPECT_EQ(CreateInstance(c.classId, &object, &error), c.hr) << c.description;
        EXPECT_FALSE(object) << c.description;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.description << ": " << error;
    }

    { std::ofstream(folder_.File("registry")) << "broken\n"; }
    ComPtr<IDispatch> object;
    // The sample class was never registered in this test, so a damaged registry taken for an empty
    // one would answer REGDB_E_CLASSNOTREG. This step comes last because the rows above need a
    // readable registry.
    EXPECT_EQ(CreateInstance(sample::kClassIdText, &object), REGDB_E_READREGDB);
}

}  // namespace
