// The text export of the current curves: format, order, file handling and errors.
#include "TabTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using viewtest::FlatTestTab;
using viewtest::TestSource;

namespace
{
// Runs writeGraphs into an in-memory stream and returns the whole output as one string, so each
// test can compare it exactly.
juce::String exportText (ParentTabComponent& tab)
{
    juce::MemoryOutputStream out;
    tab.writeGraphs (out);
    return out.toString();
}

// Gives each test a folder of its own: createTempFile picks an unused path, the constructor makes
// it a directory, and the destructor deletes it with its contents, even when an ASSERT ends the
// test early.
struct TemporaryFolder
{
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("export");
};
} // namespace

TEST (TextExport, ExactLinesPerCurveAndSource)
{
    FlatTestTab tab;
    tab.numPoints = 3;
    tab.channel2Offset = -0.0601f;
    TestSource slot1 (2), slot2 (1), hardware (1);
    tab.setAudioThread1 (slot1.get());
    tab.setAudioThread2 (slot2.get());
    tab.setHardwareThread (hardware.get());
    tab.setLevel (slot1.get(), 0.5f);
    tab.setLevel (slot2.get(), -0.02f);
    // AudioThread2's graph is still expected below although it is hidden, so the export takes
    // every source that is set, whatever the show flags say.
    tab.showAudioThread2 = false; // the show flags do not matter

    // The order is AudioThread1, AudioThread2, then hardware, each with its graphs by index. Each
    // point is x and y with five decimals and CRLF line ends, and three points give x 0, 500 and
    // 1000.
    const juce::String expected =
        "Graph #0 from AudioThread1\r\n"
        "0.00000 25.00000\r\n500.00000 25.00000\r\n1000.00000 25.00000\r\n"
        "Graph #1 from AudioThread1\r\n"
        "0.00000 21.99500\r\n500.00000 21.99500\r\n1000.00000 21.99500\r\n"
        "Graph #0 from AudioThread2\r\n"
        "0.00000 -1.00000\r\n500.00000 -1.00000\r\n1000.00000 -1.00000\r\n"
        "Graph #0 from hardware thread\r\n"
        "0.00000 0.00000\r\n500.00000 0.00000\r\n1000.00000 0.00000\r\n";
    EXPECT_EQ (exportText (tab), expected);
}

TEST (TextExport, NoSourceOrNoChannelWritesNothing)
{
    FlatTestTab tab;
    // With no source set, not even a header is written.
    EXPECT_EQ (exportText (tab), juce::String());

    // A source with zero channels adds no header either.
    TestSource silent (0);
    tab.setAudioThread2 (silent.get());
    EXPECT_EQ (exportText (tab), juce::String());
}

TEST (TextExport, DecimalPointWhateverTheLocale)
{
    FlatTestTab tab;
    tab.numPoints = 2;
    TestSource slot1 (1);
    tab.setAudioThread1 (slot1.get());
    tab.setLevel (slot1.get(), -0.0602060f);

    // A locale whose decimal separator is a comma, for C and C++ formatting alike.
    struct CommaNumpunct : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };
    // The previous global C++ locale is kept so it can be put back after the export.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaNumpunct));
    // The name is copied at once, because a later setlocale call may overwrite the buffer it
    // points to.
    const juce::String before (std::setlocale (LC_NUMERIC, nullptr));
    // Either locale may be missing, and the test still checks the C++ locale alone.
    const bool haveCommaLocale = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr
                              || std::setlocale (LC_NUMERIC, "fr_FR.UTF-8") != nullptr;

    const auto text = exportText (tab);

    // Both locales are restored before the check, so only the export call runs under the comma
    // locale.
    std::setlocale (LC_NUMERIC, before.toRawUTF8());
    std::locale::global (previous);

    EXPECT_EQ (text, "Graph #0 from AudioThread1\r\n0.00000 -3.01030\r\n1000.00000 -3.01030\r\n");
    if (! haveCommaLocale)
        std::printf ("note: no C locale with a decimal comma installed; only the C++ locale was changed\n");
}

TEST (TextExport, FileGetsTxtAndALongerOldFileIsReplaced)
{
    TemporaryFolder temp;
    FlatTestTab tab;
    tab.numPoints = 2;
    TestSource slot1 (1);
    tab.setAudioThread1 (slot1.get());
    viewtest::runPassOf (*slot1.get(), tab);

    const auto target = temp.folder.getChildFile ("data.txt");
    // A long old file makes a write that does not truncate leave old text behind, which the exact
    // comparison below would catch.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("old content\n", 1000)));

    // The name given ends in .csv, but the data is written to data.txt and no .csv file is
    // created.
    const auto result = tab.exportGraphsToFile (temp.folder.getChildFile ("data.csv"));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_FALSE (temp.folder.getChildFile ("data.csv").exists());

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written.toString(), "Graph #0 from AudioThread1\r\n0.00000 0.00000\r\n1000.00000 0.00000\r\n");
}

TEST (TextExport, AFileThatCannotBeWrittenFails)
{
    TemporaryFolder temp;
    FlatTestTab tab;
    TestSource slot1 (1);
    tab.setAudioThread1 (slot1.get());
    viewtest::runPassOf (*slot1.get(), tab);

    // A plain file stands where a folder is expected, so no child of it can be written.
    const auto blocker = temp.folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    // The screen, which asked for the file, tells of the failure (PluginLoadingTest).
    const auto result = tab.exportGraphsToFile (blocker.getChildFile ("data.txt"));
    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (result.getErrorMessage().isEmpty());
    // The failure is reported only through the Result, and no modal dialog is left open.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
