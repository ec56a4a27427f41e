// Test entry point shared by every test executable.
// Each test process gets its own empty HOME and XDG_CONFIG_HOME, so no test reads
// or writes a real user's settings, and JUCE's message manager lives on this thread.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
        juce::DeletedAtShutdown::deleteAll();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
