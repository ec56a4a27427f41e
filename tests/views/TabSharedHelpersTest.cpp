// What the tab base hands its tabs: the sources in order, the axis ends, the channels a
// capture-reading tab draws, and the test tone's periods.
#include "TabTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

using viewtest::FlatTestTab;
using viewtest::TestSource;

namespace
{
// Makes the tab base's protected helpers public through using-declarations; styleSlider is reached
// through a static forwarding function instead.
class HelperTab : public FlatTestTab
{
public:
    using ParentTabComponent::applySineFrequency;
    using ParentTabComponent::copyCurves;
    using ParentTabComponent::forEachSource;
    using ParentTabComponent::frequencyOfSinePeriods;
    using ParentTabComponent::getCapturedChannels;
    using ParentTabComponent::getFirstSource;
    using ParentTabComponent::getSource;
    using ParentTabComponent::hasAnySource;
    using ParentTabComponent::mappedAxisEnds;
    using ParentTabComponent::sinePeriodsForFrequency;
    using ParentTabComponent::storeGraphsOfAllSources;
    static void styleSliderForTest (juce::Slider& slider, const juce::String& suffix) { styleSlider (slider, suffix); }
};

// Collects the sources in the order forEachSource calls back, so the tests can compare that order
// with getSource and getFirstSource.
std::vector<AudioThread*> visited (const HelperTab& tab)
{
    std::vector<AudioThread*> order;
    tab.forEachSource ([&order] (AudioThread& t) { order.push_back (&t); });
    return order;
}
} // namespace

// The sources are set out of order to show that the order follows the slots (slot 1, slot 2,
// hardware), not the order of setting.
TEST (TabSharedHelpers, SourcesInSlotOrderFirstPresentAndAny)
{
    TestSource slot1 (1), slot2 (1), hardware (1);
    HelperTab tab;
    EXPECT_FALSE (tab.hasAnySource());
    EXPECT_EQ (tab.getFirstSource(), nullptr);
    EXPECT_TRUE (visited (tab).empty());

    tab.setHardwareThread (hardware.get());
    tab.setAudioThread2 (slot2.get());
    EXPECT_TRUE (tab.hasAnySource());
    EXPECT_EQ (tab.getFirstSource(), slot2.get());
    // Slot 1 is empty and is skipped, so the visit holds only slot 2 and then hardware.
    EXPECT_EQ (visited (tab), (std::vector<AudioThread*> { slot2.get(), hardware.get() }));

    tab.setAudioThread1 (slot1.get());
    EXPECT_EQ (tab.getFirstSource(), slot1.get());
    EXPECT_EQ (visited (tab), (std::vector<AudioThread*> { slot1.get(), slot2.get(), hardware.get() }));
    // With all three slots filled, getSource(i) gives the same order as the visit, and index 3
    // lies past the last slot.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tab.getSource (i), visited (tab)[(size_t) i]);
    EXPECT_EQ (tab.getSource (3), nullptr);

    // With both plug-in slots cleared, the first source falls through to hardware. Each slot is
    // cleared before the TestSource destructors stop the threads.
    tab.setAudioThread1 (nullptr);
    tab.setAudioThread2 (nullptr);
    EXPECT_EQ (tab.getFirstSource(), hardware.get());
    tab.setHardwareThread (nullptr);
}

// Sources must be cleared at the end so the tab no longer points at threads that their TestSource
// destructors stop.
TEST (TabSharedHelpers, StoreNamesEachPresentSourceInOrder)
{
    TestSource slot2 (1), hardware (1);
    HelperTab tab;
    tab.setHardwareThread (hardware.get());
    tab.setAudioThread2 (slot2.get());
    // Nothing while a source holds no results of the tab's analysis, and the user is told.
    juce::StringArray notices;
    tab.onNotice = [&notices] (const juce::String& title, const juce::String&) { notices.add (title); };
    // Only slot 2 has results here. Storing adds no rows even for slot 2, posts a single
    // noResultsYetTitle notice, and export then fails.
    viewtest::runPassOf (*slot2.get(), tab);
    tab.storeGraphsOfAllSources();
    EXPECT_EQ (tab.getListModel().getNumRows(), 0);
    EXPECT_EQ (notices, juce::StringArray { ParentTabComponent::noResultsYetTitle });
    EXPECT_TRUE (tab.exportGraphsToFile (juce::File::createTempFile ("txt")).failed());

    // Once hardware has results as well, each present source is named by its position in the list:
    // #1, #2. No further notice is posted.
    viewtest::runPassOf (*hardware.get(), tab);
    tab.storeGraphsOfAllSources();
    EXPECT_EQ (tab.getListModel().getNames(), (juce::StringArray { "Plugin2 #1", "Hardware #2" }));
    EXPECT_EQ (notices.size(), 1);
    tab.setAudioThread2 (nullptr);
    tab.setHardwareThread (nullptr);
}

// With no source, FlatTestTab::mapToAxes returns early, so the corners stay at -1 and 1. With a
// source, x = (-1 + 1) * 500 = 0 and (1 + 1) * 500 = 1000, and y = ±1 * 50 = ±50.
TEST (TabSharedHelpers, AxisEndsAreTheMappedCornersAndUnchangedWithoutSource)
{
    HelperTab tab;
    auto ends = tab.mappedAxisEnds();
    EXPECT_EQ (ends.xmin, -1.0f);
    EXPECT_EQ (ends.ymin, -1.0f);
    EXPECT_EQ (ends.xmax, 1.0f);
    EXPECT_EQ (ends.ymax, 1.0f);

    TestSource slot1 (1);
    tab.setAudioThread1 (slot1.get());
    ends = tab.mappedAxisEnds(); // the test tab's axes: x 0 ... 1000, y -50 ... 50
    EXPECT_EQ (ends.xmin, 0.0f);
    EXPECT_EQ (ends.ymin, -50.0f);
    EXPECT_EQ (ends.xmax, 1000.0f);
    EXPECT_EQ (ends.ymax, 50.0f);
    tab.setAudioThread1 (nullptr);
}

// Two captured channels need at least two inputs and two outputs. Two inputs with one output give
// 1, and zero outputs give 0.
TEST (TabSharedHelpers, CapturedChannelsNeedTwoInputsForTheSecond)
{
    struct Case
    {
        int inputs, outputs, expected;
    };
    for (const auto& c : { Case { 2, 2, 2 }, Case { 1, 2, 1 }, Case { 2, 1, 1 }, Case { 1, 1, 1 }, Case { 2, 3, 2 },
                           Case { 2, 0, 0 } })
    {
        TestSource source (c.outputs, 44100.0f, 1024, c.inputs);
        EXPECT_EQ (HelperTab::getCapturedChannels (*source.get()), c.expected) << c.inputs << " in, " << c.outputs << " out";
    }
}

// A null source sets channels to 0, leaves the target curves as they were, and never calls
// buildSourceCurves.
TEST (TabSharedHelpers, NullSourceCopiesNothingAndBuildsNothing)
{
    HelperTab tab;
    CurveSet into (1, Curve { 1.0f, 2.0f });
    int channels = 5;
    tab.copyCurves (nullptr, channels, into);
    EXPECT_EQ (channels, 0);
    EXPECT_EQ (into[0], (Curve { 1.0f, 2.0f }));
    EXPECT_EQ (tab.buildCalls.load(), 0);
}

TEST (TabSharedHelpers, SineFrequencySnapsToWholePeriodsTheEnginePlays)
{
    struct Case
    {
        double hz;
        float rate;
        int length, periods;
        double shown;
    };
    for (const auto& c : { Case { 1000.0, 44100.0f, 16384, 371, 998.60 }, Case { 1000.0, 44100.0f, 32768, 743, 999.95 },
                           Case { 0.0, 44100.0f, 16384, 1, 2.69 }, Case { 30000.0, 44100.0f, 16384, 8191, 22047.3 },
                           Case { 1000.0, 96000.0f, 65536, 682, 999.02 } })
    {
        // The period count rounds down: 1000 * 16384 / 44100 = 371.5 gives 371, shown as 371 *
        // 44100 / 16384 = 998.60. At 96 kHz, 682.67 becomes 682. 0 Hz is raised to 1 period, and
        // 30000 Hz is held to 8191, one below 16384 / 2.
        const int periods = HelperTab::sinePeriodsForFrequency (c.hz, c.rate, c.length);
        EXPECT_EQ (periods, c.periods) << c.hz << " Hz";
        EXPECT_NEAR (HelperTab::frequencyOfSinePeriods (periods, c.rate, c.length), c.shown, 0.01) << c.hz << " Hz";
    }
    // NaN falls to the lower limit of one period.
    EXPECT_EQ (HelperTab::sinePeriodsForFrequency (std::nan (""), 44100.0f, 16384), 1);

    TestSource slot1 (1), hardware (1);
    HelperTab tab;
    tab.setAudioThread1 (slot1.get());
    tab.setHardwareThread (hardware.get());
    juce::Slider slider;
    slider.setRange (20.0, 20000.0);
    slider.setValue (1000.0, juce::dontSendNotification);
    // The slider is moved to the snapped 998.60, and the same 371 periods go to every present
    // source, here slot 1 and hardware.
    tab.applySineFrequency (slider);
    EXPECT_NEAR (slider.getValue(), 998.60, 0.01);
    EXPECT_EQ (slot1.get()->getNumSinePeriods(), 371);
    EXPECT_EQ (hardware.get()->getNumSinePeriods(), 371);
    tab.setAudioThread1 (nullptr);
    tab.setHardwareThread (nullptr);
}

TEST (TabSharedHelpers, TypedNumbersAreNumbersOrNothing)
{
    struct Case
    {
        const char* text;
        const char* unit;
        std::optional<double> number;
    };
    const double largest = std::numeric_limits<double>::max();
    // Spaces around the text are ignored, the unit matches in any case, and a comma counts as the
    // decimal point. Overflow is held to ±max and underflow gives 0. inf, nan, a lone sign,
    // trailing letters or another unit give nothing.
    for (const auto& c : {
             Case { "-6", "dB", -6.0 },
             Case { " -6.5 dB ", "dB", -6.5 },
             Case { "20.00dB", "dB", 20.0 },
             Case { "1e308", "dB", 1e308 },
             Case { "1e9", "dB", 1e9 },
             Case { "1e999", "Hz", largest },
             Case { "-1e999", "dB", -largest },
             Case { "1e-999", "s", 0.0 },
             Case { "+3", "s", 3.0 },
             Case { ".5", "s", 0.5 },
             Case { "1,5 s", "s", 1.5 },
             Case { "440 hz", "Hz", 440.0 },
             Case { "12 spl", " spl", 12.0 },
             Case { "abc", "Hz", std::nullopt },
             Case { "", "dB", std::nullopt },
             Case { "inf", "dB", std::nullopt },
             Case { "nan", "s", std::nullopt },
             Case { "-", "dB", std::nullopt },
             Case { "12abc", "dB", std::nullopt },
             Case { "dB", "dB", std::nullopt },
             Case { "5 s", "dB", std::nullopt },
         })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ParentTabComponent::typedNumber (c.text, c.unit), c.number);
    }
}

TEST (TabSharedHelpers, SliderTextThatIsNoNumberKeepsTheValueAndANumberIsKeptInRange)
{
    HelperTab tab;
    juce::Slider slider;
    // After styleSlider, text that is not a number yields the slider's current value. A number is
    // returned as typed and is only held to the range when it is set.
    HelperTab::styleSliderForTest (slider, "dB");
    slider.setRange (-50.0, 20.0, 0.0);
    slider.setValue (-6.0);
    EXPECT_EQ (slider.getValueFromText ("abc"), -6.0);
    EXPECT_EQ (slider.getValueFromText ("inf"), -6.0);
    slider.setValue (slider.getValueFromText ("1e308"));
    EXPECT_EQ (slider.getValue(), 20.0) << "a number too large is kept to the range";
    EXPECT_EQ (slider.getValueFromText ("-12.5dB"), -12.5);
}
