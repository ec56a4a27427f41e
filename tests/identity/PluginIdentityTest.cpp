// What the built plug-in files tell a host about themselves, read the way a host
// reads them: dlopen, the entry points and the plug-in interfaces' own structs,
// with no JUCE in this process.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Loading the plug-in writes its settings and log: into a home of this process's
// own, never a real user's, whatever the environment names.
struct OwnHome : ::testing::Environment
{
    // Runs once before any test. mkdtemp rewrites the XXXXXX in place, so the pattern must be a
    // writable array. Both variables are overwritten (third argument 1), so the plug-in's settings
    // land under root whichever variable it reads.
    void SetUp() override
    {
        char pattern[] = "/tmp/sondrik-identity-XXXXXX";
        const char* made = mkdtemp (pattern);
        // On failure this returns from SetUp with root still empty, so TearDown removes nothing.
        ASSERT_NE (made, nullptr);
        root = made;
        setenv ("HOME", made, 1);
        setenv ("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    }

    // Runs after every test has finished. The settings file and log checked by the VST2 test are
    // removed with the rest of the tree.
    void TearDown() override
    {
        if (! root.empty())
            std::filesystem::remove_all (root);
    }

    std::filesystem::path root;
};

// Registration happens during static initialisation, before main runs. Google Test takes ownership
// of the environment; the variable exists only so the call is made.
[[maybe_unused]] auto* const ownHome = ::testing::AddGlobalTestEnvironment (new OwnHome);

struct Library
{
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved dependency fails
    // here and dlerror's text reaches the assertion message. RTLD_LOCAL keeps its symbols out of
    // later lookups.
    explicit Library (const std::string& path) : handle (dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            error = dlerror();
    }
    ~Library()
    {
        if (handle != nullptr)
            dlclose (handle);
    }
    // dlsym gives null for a name the library does not export, so each result is checked before it
    // is called.
    template <typename Function>
    Function symbol (const char* name) const
    {
        return reinterpret_cast<Function> (dlsym (handle, name));
    }

    // Null when the load failed; error then explains why.
    void* handle;
    std::string error;
};

// The 16 bytes of a class ID in this platform's order, as hex text.
std::string hex (const Steinberg::TUID id)
{
    // Each byte becomes two uppercase hex digits, 32 characters in all. byte holds two digits plus
    // the terminator. The cast to unsigned char stops a byte such as 0xAB from sign-extending to
    // FFFFFFAB.
    std::string text;
    char byte[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (byte, sizeof (byte), "%02X", (unsigned char) id[i]);
        text += byte;
    }
    return text;
}

std::string hexOfWords (Steinberg::uint32 a, Steinberg::uint32 b, Steinberg::uint32 c, Steinberg::uint32 d)
{
    // The expected strings below show that, on this platform, INLINE_UID stores each word most
    // significant byte first. The text therefore reads as the four words in the order given.
    const Steinberg::TUID id = INLINE_UID (a, b, c, d);
    return hex (id);
}

// The first character is the most significant byte: "Xelb" gives 0x58656C62 and "Zolk" gives
// 0x5A6F6C6B. These are the last eight hex digits of both expected class IDs.
constexpr Steinberg::uint32 fourCharCode (const char* code)
{
    return ((Steinberg::uint32) (unsigned char) code[0] << 24) | ((Steinberg::uint32) (unsigned char) code[1] << 16)
           | ((Steinberg::uint32) (unsigned char) code[2] << 8) | (Steinberg::uint32) (unsigned char) code[3];
}

// A host finds a bundle's library in the folder named after the machine, as
// uname reports it (x86_64 or i686), not after the compiler's architecture name.
std::string vst3LibraryInBundle()
{
    // uname fills machine with a name such as x86_64, giving the path
    // <bundle>/Contents/x86_64-linux/Sondrik.so.
    utsname machine {};
    uname (&machine);
    return std::string (SONDRIK_VST3_BUNDLE) + "/Contents/" + machine.machine + "-linux/Sondrik.so";
}
} // namespace

TEST (PluginIdentity, Vst3FactoryDescribesOneEffectWithTwoClasses)
{
    Library library (vst3LibraryInBundle());
    ASSERT_NE (library.handle, nullptr) << library.error;

    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    // ModuleEntry must succeed with the library's handle before the factory is used, and
    // ModuleExit is called once every reference has been released.
    auto entry = library.symbol<ModuleEntry> ("ModuleEntry");
    auto exit = library.symbol<ModuleExit> ("ModuleExit");
    auto getFactory = library.symbol<GetFactory> ("GetPluginFactory");
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (exit, nullptr);
    ASSERT_NE (getFactory, nullptr);
    ASSERT_TRUE (entry (library.handle));

    // Each call hands out a reference, so the second pointer is released at once after the
    // identity check.
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    // One factory, shared by every call.
    auto* again = getFactory();
    EXPECT_EQ (again, factory);
    again->release();

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Xelb");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);

    ASSERT_EQ (factory->countClasses(), 2);
    // The interface ID asked of the factory. On success factory2 holds its own reference, released
    // before factory.
    const Steinberg::TUID factory2Id = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (factory2Id, (void**) &factory2), Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    const auto manufacturer = fourCharCode ("Xelb"), plugin = fourCharCode ("Zolk");
    struct Expected
    {
        std::string id;
        const char* category;
    };
    // Index 0 must be the processor and index 1 the controller. The first two words tell the
    // classes apart; the last two are the maker's and plug-in's codes.
    const Expected expected[] = {
        { hexOfWords (0xABCDEF01, 0x9182FAEB, manufacturer, plugin), "Audio Module Class" },
        { hexOfWords (0xABCDEF01, 0x1234ABCD, manufacturer, plugin), "Component Controller Class" },
    };
    // Their text form, in the order the words are written.
    EXPECT_EQ (expected[0].id, "ABCDEF019182FAEB58656C625A6F6C6B");
    EXPECT_EQ (expected[1].id, "ABCDEF011234ABCD58656C625A6F6C6B");

    // The basic and extended class info must agree on the class ID at each index.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].category);
        Steinberg::PClassInfo basic;
        ASSERT_EQ (factory->getClassInfo (i, &basic), Steinberg::kResultOk);
        Steinberg::PClassInfo2 c;
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        EXPECT_EQ (hex (basic.cid), expected[i].id);
        EXPECT_EQ (hex (c.cid), expected[i].id);
        EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (c.category, expected[i].category);
        EXPECT_STREQ (c.name, "Sondrik");
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_STREQ (c.subCategories, "Fx");
        EXPECT_STREQ (c.vendor, "Xelb");
        EXPECT_STREQ (c.version, "2.0.4");
        EXPECT_STREQ (c.sdkVersion, "VST 3.7.2");
    }

    factory2->release();
    factory->release();
    EXPECT_TRUE (exit());
}

namespace
{
// Answers only the version request, with 2400; every other host request gets 0.
VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void* const, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    return 0;
}

std::string dispatchText (AEffect& effect, VstInt32 opcode)
{
    // Zeroed, so a plug-in that writes nothing yields an empty string rather than garbage.
    char text[256] = {};
    effect.dispatcher (&effect, opcode, 0, 0, text, 0.0f);
    return text;
}
} // namespace

TEST (PluginIdentity, Vst2EffectDescribesAStereoEffectWithOneProgram)
{
    Library library (SONDRIK_VST2_BINARY);
    ASSERT_NE (library.handle, nullptr) << library.error;

    // The plug-in keeps its settings in the file of its architecture.
    const char* configHome = std::getenv ("XDG_CONFIG_HOME");
    const char* home = std::getenv ("HOME");
    // Rebuilds the plug-in's config folder from the variables OwnHome set. It is emptied first, so
    // the checks at the end see only what this test's loads wrote.
    ASSERT_TRUE (configHome != nullptr || home != nullptr);
    const auto makerFolder = (configHome != nullptr ? std::filesystem::path (configHome)
                                                    : std::filesystem::path (home) / ".config")
                             / "Xelb";
    std::filesystem::remove_all (makerFolder);
    // Pointer width decides which settings file the plug-in must write and which must stay absent.
    const bool x64 = sizeof (void*) == 8;
    const auto ownSettings = makerFolder / (x64 ? "Sondrik64.settings" : "Sondrik32.settings");
    const auto otherSettings = makerFolder / (x64 ? "Sondrik32.settings" : "Sondrik64.settings");

    // x86 hosts may look for "main" instead; it must make the same effect.
    std::vector<const char*> entryPoints { "VSTPluginMain" };
    // A 64-bit build must not export main. A 32-bit build is driven through both entry points,
    // each creating and closing its own effect.
    if (x64)
        EXPECT_EQ (dlsym (library.handle, "main"), nullptr);
    else
        entryPoints.push_back ("main");

    using Main = AEffect* (*) (audioMasterCallback);
    for (const char* entryPoint : entryPoints)
    {
        SCOPED_TRACE (entryPoint);
        auto vstMain = library.symbol<Main> (entryPoint);
        ASSERT_NE (vstMain, nullptr);

        auto* effect = vstMain (hostCallback);
        ASSERT_NE (effect, nullptr);
        // Opened before any query and closed after, as a host does.
        effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);

        EXPECT_EQ (effect->magic, (VstInt32) fourCharCode ("VstP"));
        EXPECT_EQ (effect->flags, 0x1231);
        EXPECT_EQ ((Steinberg::uint32) effect->uniqueID, fourCharCode ("Zolk"));
        // The same version the VST3 class info gives as "2.0.4".
        EXPECT_EQ (effect->version, 0x20004);
        EXPECT_EQ (effect->numPrograms, 1);
        EXPECT_EQ (effect->numParams, 0);
        EXPECT_EQ (effect->numInputs, 2);
        EXPECT_EQ (effect->numOutputs, 2);
        EXPECT_EQ (effect->initialDelay, 0);

        EXPECT_EQ (dispatchText (*effect, effGetEffectName), "Sondrik");
        EXPECT_EQ (dispatchText (*effect, effGetProductString), "Sondrik");
        EXPECT_EQ (dispatchText (*effect, effGetVendorString), "Xelb");
        EXPECT_EQ (effect->dispatcher (effect, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0x20004);
        EXPECT_EQ (effect->dispatcher (effect, effGetPlugCategory, 0, 0, nullptr, 0.0f), kPlugCategEffect);
        EXPECT_EQ (effect->dispatcher (effect, effGetVstVersion, 0, 0, nullptr, 0.0f), 2400);
        EXPECT_EQ (effect->dispatcher (effect, effGetTailSize, 0, 0, nullptr, 0.0f), 0);

        effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    }

    // Checked after every entry point has run: loading must have written this architecture's
    // settings file and the log, and nothing under the other architecture's name.
    EXPECT_TRUE (std::filesystem::exists (ownSettings)) << ownSettings;
    EXPECT_FALSE (std::filesystem::exists (otherSettings)) << otherSettings;
    EXPECT_TRUE (std::filesystem::exists (makerFolder / "SondrikLog.txt"));
}
