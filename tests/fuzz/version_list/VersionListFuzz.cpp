// The downloaded version list, read through the download's size limit as the update
// check reads it; and the same text as the marker file kept beside the settings,
// which the check reads at every start.
#include "support/FuzzCheck.h"

#include "app/UpdateCheck.h"
#include "app/UpdateSplasher.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::String product ("Sondrik"), running ("2.0.4");
    const auto limit = UpdateSplasher::Options().maxListBytes;

    juce::MemoryInputStream in (data, size, false);
    const auto text = VersionListDownload::readLimited (in, limit);
    FUZZ_CHECK (text.has_value() == (size <= (std::size_t) limit));
    if (! text.has_value())
        return 0;

    const auto reading = UpdateCheck::readVersionList (*text, product, running);
    if (reading.announcedVersion.isNotEmpty())
    {
        FUZZ_CHECK (reading.readable);
        FUZZ_CHECK (UpdateCheck::isNewer (reading.announcedVersion, running));
        FUZZ_CHECK (! UpdateCheck::versionParts (reading.announcedVersion).empty());
    }

    // The marker: a fixed clock keeps a failure repeatable.
    const auto now = juce::Time (2026, 5, 17, 12, 0, 0, 0, false);
    const auto markerFile = juce::File::createTempFile ("marker");
    markerFile.replaceWithText (*text);
    const auto marker = UpdateCheck::readMarker (markerFile);
    markerFile.deleteFile();
    (void) UpdateCheck::isCheckDue (marker.get(), product, now);
    const auto updated = UpdateCheck::markerAfterCheck (marker.get(), product, now);
    FUZZ_CHECK (updated != nullptr);
    // Just checked: not due until the interval has passed, due after it.
    const auto written = juce::parseXML (updated->toString());
    FUZZ_CHECK (written != nullptr);
    FUZZ_CHECK (! UpdateCheck::isCheckDue (written.get(), product, now));
    FUZZ_CHECK (UpdateCheck::isCheckDue (written.get(), product, now + juce::RelativeTime::milliseconds (UpdateCheck::checkIntervalMs + 1000)));
    return 0;
}
