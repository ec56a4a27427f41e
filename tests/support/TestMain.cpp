// Test entry point shared by every test executable.
// Each test process gets its own empty HOME and XDG_CONFIG_HOME, so no test reads
// or writes a real user's settings, and JUCE's message manager lives on this thread.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>
 #include <link.h>
#endif

namespace
{
std::string makeTemporaryHome()
{
    auto base = std::filesystem::temp_directory_path() / "sondrik-test-XXXXXX";
    std::string pattern = base.string();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    std::filesystem::create_directories (std::filesystem::path (pattern) / ".config");
    return pattern;
}

#if defined(__SANITIZE_ADDRESS__)
// Mesa unloads its GL driver when JUCE closes the X display, before the leak check
// at exit. What the driver keeps in its own globals then looks leaked, and the
// report blames whatever has been mapped at the driver's old address by then.
// Pinning the loaded driver keeps its globals in the scan.
void keepTheGlDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found)
                     {
                         const std::string name (info->dlpi_name);
                         const std::string suffix ("_dri.so");
                         if (name.size() > suffix.size()
                             && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
                             static_cast<std::vector<std::string>*> (found)->push_back (name);
                         return 0;
                     },
                     &drivers);
    for (const auto& name : drivers)
        dlopen (name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = makeTemporaryHome();
    if (home.empty())
    {
        std::fprintf (stderr, "could not create a temporary HOME\n");
        return 2;
    }
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
        keepTheGlDriverLoaded();
#endif
        juce::DeletedAtShutdown::deleteAll();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
