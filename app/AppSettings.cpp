#include "app/AppSettings.h"

#include "engine/SettingLimits.h"
#include "engine/SettingsKeys.h"
#include "engine/XmlTextCheck.h"

#include <cstring>
#include <map>

juce::String AppSettings::applicationName()
{
    return sizeof (void*) == 8 ? "Sondrik64" : "Sondrik32";
}

juce::File AppSettings::makerFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Xelb");
}

juce::File AppSettings::settingsFile()
{
    return makerFolder().getChildFile (applicationName() + ".settings");
}

juce::File AppSettings::logFile()
{
    return makerFolder().getChildFile ("SondrikLog.txt");
}

juce::PropertiesFile::Options AppSettings::storeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName();
    // JUCE puts a relative folder under the home folder on Linux; the absolute
    // path keeps the file beside the log in the application data folder.
    options.folderName = makerFolder().getFullPathName();
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Never by itself: other processes write the file too, so every save merges with
    // it first (SharedSettingsFile, which saves savingDelayMs after a change).
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<juce::ApplicationProperties> AppSettings::createStore()
{
    auto store = std::make_unique<juce::ApplicationProperties>();
    store->setStorageParameters (storeOptions());
    return store;
}

namespace
{
juce::File moveAside (const juce::File& file)
{
    auto kept = file.getSiblingFile (file.getFileName() + ".corrupt");
    if (kept.exists())
        kept = kept.getNonexistentSibling();
    return file.moveFileTo (kept) ? kept : juce::File();
}

// JUCE turns a stored XML value back into text while it reads the file, and its
// single-line writer follows a null line break for an element written after text.
bool hasElementAfterText (const juce::XmlElement& element)
{
    bool afterText = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || hasElementAfterText (*child))
            return true;
    }
    return false;
}

// The text that JUCE's reader of a file parses: its bytes as they are, after a UTF-8
// byte order mark, up to the first null byte (where loading the file as a string
// would turn bytes that are not UTF-8 into other characters), or the text of a
// UTF-16 file.
juce::String textAsTheParserReadsIt (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    const auto size = data.getSize();
    data.append ("", 1);
    const auto* text = static_cast<const char*> (data.getData());
    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text))
        return juce::String::createStringFromData (text, (int) size);
    if (juce::CharPointer_UTF8::isByteOrderMark (text))
        text += 3;
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + std::strlen (text)));
}
} // namespace

juce::File AppSettings::keepUnreadableFile (const juce::PropertiesFile& settings)
{
    const auto file = settings.getFile();
    if (settings.isValidFile() || file.getSize() <= 0)
        return {};
    return moveAside (file);
}

juce::File AppSettings::keepUnopenableFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return {};
    // The file reaches JUCE's parser only as plain XML: it expands an entity that names
    // itself, or recurses into deep nesting, until the stack runs out, and loops or
    // reads past the text on bytes that are not UTF-8. JUCE would also read its binary
    // forms, without any check of their counts, lengths or text; the program writes
    // only XML, and none of this.
    if (! XmlTextCheck::isSafeToParse (textAsTheParserReadsIt (file)))
        return moveAside (file);
    const auto doc = juce::parseXMLIfTagMatches (file, "PROPERTIES");
    if (doc == nullptr)
        return {};
    for (auto* value : doc->getChildWithTagNameIterator ("VALUE"))
        if (auto* stored = value->getFirstChildElement())
            if (hasElementAfterText (*stored))
                return moveAside (file);
    return {};
}

juce::String AppSettings::whyNotWritable (const juce::File& file)
{
    const auto made = file.getParentDirectory().createDirectory();
    if (made.failed())
        return made.getErrorMessage();
    if (file.isDirectory())
        return "A folder has its name";
    // JUCE writes a new file beside it and moves that over the old one.
    const juce::TemporaryFile beside (file);
    const juce::FileOutputStream probe (beside.getFile());
    if (probe.failedToOpen())
        return probe.getStatus().getErrorMessage();
    return "It could not be written";
}

std::unique_ptr<juce::FileLogger> AppSettings::createLog()
{
    return std::make_unique<juce::FileLogger> (logFile(), juce::String ("Welcome to v") + version, logSizeLimit);
}

juce::var AppSettings::defaultValue (const juce::String& key)
{
    if (SettingLimits::find (key) != nullptr)
        return SettingLimits::defaultOf (key);

    static const std::map<juce::String, juce::var> defaults {
        { SettingsKeys::loadLastLoadedPlugin, true },
        { SettingsKeys::lastOpenedDir, juce::String() },
        { SettingsKeys::useCustomScanner, true },
        // No address: no update check.
        { SettingsKeys::versionListAddress, juce::String() },
    };
    auto found = defaults.find (key);
    return found != defaults.end() ? found->second : juce::var();
}

int AppSettings::defaultSinePeriods (int analysisLength, double sampleRate)
{
    return (int) ((double) (analysisLength * 1000) / sampleRate);
}

int AppSettings::rescaledSinePeriods (int periods, double oldRate, int oldLength, double newRate, int newLength)
{
    const int highest = juce::jmax (1, newLength / 2 - 1);
    const double scaled = (double) periods * oldRate / (double) oldLength * (double) newLength / newRate;
    if (! std::isfinite (scaled))
        return juce::jlimit (1, highest, periods);
    return juce::jlimit (1, highest, (int) std::lround (juce::jlimit (-1.0e9, 1.0e9, scaled)));
}

float AppSettings::readSampleRate (juce::PropertySet* settings)
{
    const double rate = SettingLimits::read (settings, SettingsKeys::sampleRate);
    for (const int offered : sampleRates)
        if (rate == (double) offered)
            return (float) offered;
    return (float) SettingLimits::defaultOf (SettingsKeys::sampleRate);
}

int AppSettings::readQuality (juce::PropertySet* settings)
{
    // The engine has analysis lengths for qualities 1 to 3 only.
    return SettingLimits::readInt (settings, SettingsKeys::quality);
}

int AppSettings::readSpeed (juce::PropertySet* settings)
{
    return SettingLimits::readInt (settings, SettingsKeys::speed);
}

int AppSettings::readBackgroundChoice (juce::PropertySet* settings)
{
    return SettingLimits::readInt (settings, SettingsKeys::backgroundColour);
}

float AppSettings::readScale (juce::PropertySet* settings)
{
    // A zero, negative or non-finite scale would give an empty window whose
    // layout then stores that scale again; an enormous one overflows the size.
    return (float) SettingLimits::read (settings, SettingsKeys::scale);
}

bool AppSettings::readLoadLastPlugins (juce::PropertySet* settings)
{
    return settings != nullptr ? settings->getBoolValue (SettingsKeys::loadLastLoadedPlugin, true) : true;
}

int AppSettings::analysisLengthForQuality (int quality)
{
    return 1 << (quality + 13);
}
