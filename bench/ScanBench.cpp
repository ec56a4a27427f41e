// A background scan of Debian's installed VST2 folder, with the application as
// the scanning worker: the whole folder must be done within its time budget.
#include "scanning/ScannerMasterProcess.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace
{
const juce::File installedVst2Folder ("/usr/lib/vst");
// One worker start and one request per file; a good plug-in answers in well under a second.
constexpr double budgetSecondsPerFile = 2.0;

// A shared library that loads but has neither of the entry points a VST2 host looks for:
// one that plug-ins of the folder load (a suite's common code), which a scan rightly
// blacklists, not a plug-in that failed.
bool isLibraryWithoutEntryPoint (const juce::String& file)
{
    auto* handle = ::dlopen (file.toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    const bool entry = ::dlsym (handle, "VSTPluginMain") != nullptr || ::dlsym (handle, "main") != nullptr;
    ::dlclose (handle);
    return ! entry;
}

void scanInstalledVst2Folder (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VSTPluginFormat format;
    const auto files = format.searchPathsForPlugins (juce::FileSearchPath (installedVst2Folder.getFullPathName()),
                                                     true, false);
    if (files.isEmpty())
    {
        state.SkipWithError ("no VST2 plug-ins installed in /usr/lib/vst (setup.sh installs dpf-plugins-vst)");
        return;
    }

    int types = 0, blacklisted = 0, withoutEntryPoint = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        juce::KnownPluginList list;
        list.setCustomScanner (std::make_unique<ScannerMasterProcess> (juce::File (SONDRIK_APP_EXECUTABLE)));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        {
            juce::PluginDirectoryScanner scanner (list, format, juce::FileSearchPath (installedVst2Folder.getFullPathName()),
                                                  true, juce::File(), false);
            juce::String name;
            while (scanner.scanNextFile (true, name))
            {
            }
        }
        seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        types = list.getNumTypes();
        blacklisted = withoutEntryPoint = 0;
        for (const auto& file : list.getBlacklistedFiles())
            ++(isLibraryWithoutEntryPoint (file) ? withoutEntryPoint : blacklisted);
        state.SetIterationTime (seconds);
    }

    state.counters["files"] = files.size();
    state.counters["types"] = types;
    state.counters["blacklisted"] = blacklisted;
    state.counters["no_entry_point"] = withoutEntryPoint;
    state.counters["ms_per_file"] = seconds * 1000.0 / files.size();
    if (blacklisted > 0)
        state.SkipWithError ("installed plug-ins were blacklisted");
    else if (seconds > budgetSecondsPerFile * files.size())
        state.SkipWithError ("the scan took longer than its budget");
}
} // namespace

BENCHMARK (scanInstalledVst2Folder)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
