/*
 * Tests the application's settings and log handling. They check where the settings and log files
 * live, the default of each stored key, how start values read from text are held to their ranges,
 * how an old log is trimmed when a new one starts, and how a settings file that JUCE's reader
 * cannot handle is moved aside before the store opens it. Tests on the SettingsFolder fixture work
 * on the real folder on disk and clear it before and after.
 */
#include "app/AppSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <limits>

namespace
{
// Every key of the settings table with its default; "absent" keys have none.
struct KeyDefault
{
    const char* key;
    juce::var expected;
};

const KeyDefault keyTable[] = {
    { "samplerate", 44100.0 },        { "quality", 1 },
    { "speed", 4 },                   { "backgroundcolour", 1 },
    { "loadLastLoadedPlugin", true }, { "LoadedPlugin1Desc", juce::var() },
    { "LoadedPlugin2Desc", juce::var() }, { "lastOpenedDir", juce::String() },
    { "AudioSettings", juce::var() }, { "pluginList", juce::var() },
    { "scale", 1.0 },                 { "useCustomScanner", true },
    { "lin_sig_amp", 0.0 },           { "harm_sig_amp", 0.0 },
    { "att_rel_t1", 1.0 },            { "att_rel_t2", 2.0 },
    { "att_rel_t3", 1.0 },            { "att_rel_dB1", -20.0 },
    { "att_rel_dB2", 0.0 },           { "att_rel_dB3", -20.0 },
    { "dynamicResponseMin", -100.0 }, { "dynamicResponseMax", 0.0 },
    { "dynamicResponseStep", 1.0 },   { "linear_range", 10.0 },
};

// Deletes the maker's folder on both sides of each test, so each test starts with no settings file
// or log and leaves none behind.
struct SettingsFolder : ::testing::Test
{
    void SetUp() override { AppSettings::makerFolder().deleteRecursively(); }
    void TearDown() override { AppSettings::makerFolder().deleteRecursively(); }
};

// A single-key set holding the raw text, as a hand-edited file would give it, for the range tests.
juce::PropertySet withValue (const char* key, const juce::String& text)
{
    juce::PropertySet set;
    set.setValue (key, text);
    return set;
}
} // namespace

TEST_F (SettingsFolder, FilesLiveInTheMakersFolderOfTheApplicationData)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    // The application name, and so the settings file name, depends on pointer size.
    const juce::String expectedName = sizeof (void*) == 8 ? "Sondrik64" : "Sondrik32";
    EXPECT_EQ (AppSettings::applicationName(), expectedName);
    EXPECT_EQ (AppSettings::settingsFile(), appData.getChildFile ("Xelb/" + expectedName + ".settings"));
    EXPECT_EQ (AppSettings::logFile(), appData.getChildFile ("Xelb/SondrikLog.txt"));
    // Only holds where application data lives under ~/.config.
    EXPECT_TRUE (appData.getFullPathName().endsWith ("/.config"));

    auto store = AppSettings::createStore();
    EXPECT_EQ (store->getUserSettings()->getFile(), AppSettings::settingsFile());
    store->getUserSettings()->setValue ("scale", 1.5);
    // The store changed a value, so saveIfNeeded must actually write the file.
    EXPECT_TRUE (store->saveIfNeeded());
    ASSERT_TRUE (AppSettings::settingsFile().existsAsFile());

    // The file must be XML with JUCE's PROPERTIES root, not the binary store format.
    auto parsed = juce::parseXML (AppSettings::settingsFile());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "PROPERTIES");
}

TEST_F (SettingsFolder, KeysAreCaseSensitive)
{
    auto store = AppSettings::createStore();
    // Keys differ by case: storing "Scale" leaves "scale" unset and at its default.
    store->getUserSettings()->setValue ("Scale", 3.0);
    EXPECT_FALSE (store->getUserSettings()->containsKey ("scale"));
}

TEST_F (SettingsFolder, EmptyStoreGivesEveryDefault)
{
    auto store = AppSettings::createStore();
    auto* user = store->getUserSettings();
    for (const auto& row : keyTable)
    {
        SCOPED_TRACE (row.key);
        // A fresh store holds no key, so every value here comes from defaultValue.
        EXPECT_FALSE (user->containsKey (row.key));
        const auto got = AppSettings::defaultValue (row.key);
        // Numbers are compared as doubles, so an int default such as 1 matches a stored 1.0.
        if (row.expected.isInt() || row.expected.isDouble())
            EXPECT_DOUBLE_EQ ((double) got, (double) row.expected);
        else
            EXPECT_EQ (got.toString(), row.expected.toString());
        // A void var and an empty String both give "" from toString, so voidness is checked on its
        // own.
        EXPECT_EQ (got.isVoid(), row.expected.isVoid());
    }
    EXPECT_EQ (AppSettings::readSampleRate (user), 44100.0f);
    EXPECT_EQ (AppSettings::readQuality (user), 1);
    EXPECT_EQ (AppSettings::readSpeed (user), 4);
    EXPECT_EQ (AppSettings::readBackgroundChoice (user), 1);
    EXPECT_EQ (AppSettings::readScale (user), 1.0f);
    EXPECT_TRUE (AppSettings::readLoadLastPlugins (user));
    // 16384 is the analysis length for quality 1; 371 is the expected count at the default 44100
    // rate.
    EXPECT_EQ (AppSettings::defaultSinePeriods (16384, 44100.0), 371);

    // No store at all (a scanning worker) reads the same defaults.
    EXPECT_EQ (AppSettings::readSampleRate (nullptr), 44100.0f);
    EXPECT_EQ (AppSettings::readScale (nullptr), 1.0f);
}

TEST (AppSettingsStartValues, AreKeptToTheirRange)
{
    struct Case
    {
        const char* key;
        const char* text;
        double expected;
    };
    // Each case pairs a stored text with the value the matching reader must return. A value
    // outside the accepted set or range gives the default: "48000.5" is not an offered rate, so it
    // reads as 44100. Scale is clamped rather than reset: "0.01" reads as 0.5 and "1e30" as 10.
    const Case cases[] = {
        // Only the rates the settings window offers.
        { "samplerate", "11025", 11025 },    { "samplerate", "22050", 22050 },
        { "samplerate", "44100", 44100 },    { "samplerate", "48000", 48000 },
        { "samplerate", "88200", 88200 },    { "samplerate", "96000", 96000 },
        { "samplerate", "192000", 192000 },  { "samplerate", "384000", 384000 },
        { "samplerate", "48000.0", 48000 },  { "samplerate", "48000.5", 44100 },
        { "samplerate", "5", 44100 },        { "samplerate", "10", 44100 },
        { "samplerate", "40", 44100 },       { "samplerate", "50000", 44100 },
        { "samplerate", "1000000", 44100 },  { "samplerate", "2000000", 44100 },
        { "samplerate", "0", 44100 },        { "samplerate", "-44100", 44100 },
        { "samplerate", "abc", 44100 },      { "samplerate", "nan", 44100 },
        { "quality", "2", 2 },               { "quality", "3", 3 },
        { "quality", "0", 1 },               { "quality", "4", 1 },
        { "quality", "-7", 1 },              { "quality", "x", 1 },
        { "speed", "1", 1 },                 { "speed", "0", 4 },
        { "speed", "5", 4 },
        { "scale", "2", 2 },                 { "scale", "0", 1 },
        { "scale", "-1.5", 1 },              { "scale", "nan", 1 },
        { "scale", "inf", 1 },               { "scale", "0.01", 0.5 },
        { "scale", "1e30", 10 },
        { "backgroundcolour", "7", 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.text);
        auto set = withValue (c.key, c.text);
        const juce::String key (c.key);
        double got = 0;
        // Dispatches on the key; the only key left for the last branch is backgroundcolour.
        if (key == "samplerate") got = AppSettings::readSampleRate (&set);
        else if (key == "quality") got = AppSettings::readQuality (&set);
        else if (key == "speed") got = AppSettings::readSpeed (&set);
        else if (key == "scale") got = AppSettings::readScale (&set);
        else got = AppSettings::readBackgroundChoice (&set);
        // Compared as floats because the sample rate and scale readers return float.
        EXPECT_FLOAT_EQ ((float) got, (float) c.expected);
    }
}

TEST (AppSettingsStartValues, AnalysisLengthFollowsQuality)
{
    // Each step in quality doubles the analysis length.
    EXPECT_EQ (AppSettings::analysisLengthForQuality (1), 16384);
    EXPECT_EQ (AppSettings::analysisLengthForQuality (2), 32768);
    EXPECT_EQ (AppSettings::analysisLengthForQuality (3), 65536);
}

TEST_F (SettingsFolder, LogIsTrimmedAtALineBoundaryAndEndsWithTheWelcomeBlock)
{
    const auto file = AppSettings::logFile();
    ASSERT_TRUE (file.create());
    std::string oldText;
    // Builds at least 500 KiB of numbered lines, so that createLog finds an old log to trim.
    for (int line = 0; oldText.size() < 500 * 1024; ++line)
        oldText += "1700000000000 line " + std::to_string (line) + " scanned /some/plug-in/path.vst3\n";
    ASSERT_TRUE (file.replaceWithData (oldText.data(), oldText.size()));
    const juce::String old (oldText);

    {
        // The log goes out of scope at the end of this block, before the file is read back.
        auto log = AppSettings::createLog();
        ASSERT_NE (log, nullptr);
        EXPECT_EQ (log->getLogFile(), file);
    }

    const auto text = file.loadFileAsString();
    // The welcome block opens with CRLF and a row of asterisks. The last such row is the block
    // this run appended, and everything before it is what was kept of the old log.
    const auto headerStart = text.lastIndexOf ("\r\n**********");
    ASSERT_GT (headerStart, 0);
    const auto kept = text.substring (0, headerStart);
    EXPECT_LE (kept.getNumBytesAsUTF8(), (size_t) AppSettings::logSizeLimit);
    // The kept part stays under the limit but falls short of it by less than 200 bytes, about the
    // length of a few lines, so the cut lies near the limit and not at an arbitrary earlier point.
    EXPECT_GT (kept.getNumBytesAsUTF8(), (size_t) AppSettings::logSizeLimit - 200);
    // What is kept is the tail of the old log, cut just after a line end.
    EXPECT_TRUE (kept.startsWithChar ('\n'));
    EXPECT_TRUE (old.endsWith (kept));
    EXPECT_TRUE (kept.substring (1).startsWith ("1700000000000 line "));

    const auto header = text.substring (headerStart);
    EXPECT_TRUE (header.contains ("\nWelcome to v2.0.4\r\n"));
    EXPECT_TRUE (header.contains ("Log started: "));
    // The last non-blank line is the start stamp, so the welcome block ends the file.
    EXPECT_TRUE (text.trimEnd().fromLastOccurrenceOf ("\n", false, false).startsWith ("Log started: "));
}

TEST_F (SettingsFolder, MissingLogIsCreatedWithItsFolder)
{
    // SetUp removed the folder, so createLog must create the folder as well as the file.
    ASSERT_FALSE (AppSettings::makerFolder().exists());
    auto log = AppSettings::createLog();
    EXPECT_TRUE (AppSettings::logFile().existsAsFile());
    EXPECT_TRUE (AppSettings::logFile().loadFileAsString().contains ("Welcome to v2.0.4"));
}

// A stored XML value with an element after text: JUCE's reader of the file writes that
// element on one line with a null line break and crashes. The file goes aside first.
TEST_F (SettingsFolder, FileThatJuceCannotOpenIsKeptAsideBeforeTheStoreOpensIt)
{
    const auto file = AppSettings::settingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const juce::String mixed ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"pluginList\"><KNOWNPLUGINS>text"
                              "<PLUGIN name=\"a long enough name\" format=\"VST3\" file=\"/usr/lib/vst3/x.vst3\"/>"
                              "</KNOWNPLUGINS></VALUE></PROPERTIES>\n");
    ASSERT_TRUE (file.replaceWithText (mixed, false, false, "\n"));

    // The file is renamed to a sibling with ".corrupt" appended, and that sibling is returned, so
    // its content survives unchanged.
    const auto kept = AppSettings::keepUnopenableFile (file);
    EXPECT_EQ (kept, file.getSiblingFile (file.getFileName() + ".corrupt"));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (kept.loadFileAsString(), mixed);
    // Opening what is left is safe.
    EXPECT_NE (AppSettings::createStore()->getUserSettings(), nullptr);
    // Removes the kept copy so that each later case makes its own.
    kept.deleteFile();

    // Text on which JUCE's reader runs out of stack, or never ends, and the binary
    // store, which JUCE reads without any check (it counts its values down from the
    // most negative int).
    const struct
    {
        const char* what;
        std::string bytes;
    } unopenable[] = {
        { "deep nesting", ("<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 200000)).toStdString() },
        { "a document type", "<PROPERTIES><VALUE name=\"x\"/><!DOCTYPE a [<!ENTITY e \"&e;\">]></PROPERTIES>" },
        { "a lead byte at the end, from which the reader steps past the end of the text",
          "<PROPERTIES><VALUE name=\"scale\" val=\"2\"/>\xd5\xd5" },
        { "a binary store", std::string ("PROP\0\0\0\x80\3\0\1b\0\0", 14) },
        { "a compressed binary store", std::string ("CPRP\x1f\x8b\x08\0\0\0\0\0", 12) },
        { "a lead byte without its continuation bytes, on which the reader never ends",
          std::string ("<?xml version=\"2.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"samplerate\" val="
        "\"nan\"/>\n  <VALUE name=\"quality\" val=\"99999999999\"/>\n  <VALUE name=\"speed\" val=\"-"
        "2147483648\"/>\n  <VALUE name=\"backgroundcolour\" val=\"1e300\"/>\n  <VALUE name=\"scale\""
        " val=\"-0\"/>\n  <VALUE name=\"att_rel_t1\" val=\"inf\"/>\n \xea\"<VALUE name=<?xml vers\"a"
        "tt_rel_dB2ion=\"1.0\" encoding=\"UTF-8\"?>\n\n\" va<PROPERTIl=ES>") },
    };
    // Every case is written over the same path and must be moved aside, leaving no settings file
    // behind.
    for (const auto& c : unopenable)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto aside = AppSettings::keepUnopenableFile (file);
        EXPECT_TRUE (aside.existsAsFile()) << c.what;
        EXPECT_FALSE (file.exists()) << c.what;
        aside.deleteFile();
    }

    // What the program writes itself stays.
    const juce::String own ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"pluginList\"><KNOWNPLUGINS>"
                            "<PLUGIN name=\"a long enough name\" format=\"VST3\" file=\"/usr/lib/vst3/x.vst3\"/>"
                            "</KNOWNPLUGINS></VALUE><VALUE name=\"scale\" val=\"2\"/></PROPERTIES>\n");
    ASSERT_TRUE (file.replaceWithText (own, false, false, "\n"));
    // A file the reader can open gets an empty File back and stays where it is.
    EXPECT_EQ (AppSettings::keepUnopenableFile (file), juce::File());
    EXPECT_TRUE (file.existsAsFile());
}
