#include "views/HammersteinAnalysisComponent.h"

#include "dsp/HammersteinConversion.h"
#include "dsp/SweepAnalysis.h" // hammersteinWindowLength
#include "engine/AudioThread.h"
#include "views/HammersteinCurveMaths.h"
#include "views/PlotFramePainter.h"
#include "views/ViewColours.h"

namespace
{
using Maths = HammersteinCurveMaths;
} // namespace

std::atomic<int> HammersteinAnalysisComponent::chosenOrder { HammersteinCurveMaths::defaultOrder };

HammersteinAnalysisComponent::HammersteinAnalysisComponent()
    : highestOrder (chosenOrder.load())
{
    Maths::fillPointPositions (pointPositions);

    addReadoutLabel (readoutLabel);

    analysisKind = AnalysisKind::hammersteinSweep;
    startTimer (tickIntervalMs);

    for (int n = Maths::lowestChoosableOrder; n <= Maths::highestChoosableOrder; ++n)
        orderCombo.addItem ("Order: " + juce::String (n), n);
    orderCombo.setColour (juce::ComboBox::backgroundColourId, transparentColour);
    orderCombo.setColour (juce::ComboBox::textColourId, accentColour);
    orderCombo.setSelectedId (highestOrder.load(), juce::dontSendNotification);
    addAndMakeVisible (orderCombo);
}

HammersteinAnalysisComponent::~HammersteinAnalysisComponent()
{
    stopTimer();
    // Nothing may build curves from this tab while its members go away.
    graph->stopRendering();
}

//==============================================================================
void HammersteinAnalysisComponent::dropKernels (int sourceIndex)
{
    const juce::ScopedLock sl (kernelLock);
    kernels[(size_t) sourceIndex] = {};
}

// The kernels go first, so that no frame ever pairs a new thread (perhaps at the address
// of the old one) with the old thread's kernels.
void HammersteinAnalysisComponent::setAudioThread1 (AudioThread* thread)
{
    dropKernels (slot1Source);
    ParentTabComponent::setAudioThread1 (thread);
}

void HammersteinAnalysisComponent::setAudioThread2 (AudioThread* thread)
{
    dropKernels (slot2Source);
    ParentTabComponent::setAudioThread2 (thread);
}

void HammersteinAnalysisComponent::setHardwareThread (AudioThread* thread)
{
    dropKernels (hardwareSource);
    ParentTabComponent::setHardwareThread (thread);
}

//==============================================================================
void HammersteinAnalysisComponent::timerCallback()
{
    if (! hasAnySource())
        return;

    const int chosen = Maths::validOrder (orderCombo.getSelectedId());
    const bool orderChanged = chosen != highestOrder.load();
    if (orderChanged)
    {
        {
            const juce::ScopedLock sl (kernelLock);
            highestOrder = chosen;
        }
        chosenOrder = chosen;
        repaint();
    }

    const int K = highestOrder.load();
    const double now = juce::Time::getMillisecondCounterHiRes();
    bool measured = false;
    for (int i = 0; i < numSources; ++i)
    {
        auto* source = getSource (i);
        if (source == nullptr)
            continue;

        // The expensive deconvolution only for a capture not measured yet, and at most
        // once a second per source once it shows curves; a new order needs it at once.
        const auto& kept = kernels[(size_t) i];
        const int publication = source->getSweepPublications();
        const bool shown = kept.thread == source && ! kept.orders.empty();
        if (! orderChanged && shown && (publication == kept.publication || now - kept.measuredAtMs < remeasureIntervalMs))
            continue;

        // A source without a capture yet must not hold up the ones after it.
        SourceKernels fresh;
        if (! measureKernels (*source, K, fresh))
            continue;
        fresh.publication = publication;
        fresh.measuredAtMs = now;

        const juce::ScopedLock sl (kernelLock);
        if (getSource (i) == source)
            std::swap (kernels[(size_t) i], fresh);
        measured = true;
    }
    // The curves are built from the kernels, not straight from the sources' results.
    if (measured || orderChanged)
        graph->curvesChanged();

    // The next tick a whole interval after this one's end: a tick slower than its
    // interval would otherwise be due again at once and keep the message loop from
    // everything else.
    startTimer (tickIntervalMs);
}

bool HammersteinAnalysisComponent::measureKernels (AudioThread& source, int K, SourceKernels& into)
{
    const auto sweep = source.getSweepParameters();
    const double duration = sweep.durationSeconds;
    const double startHz = sweep.startHz;
    const double endHz = sweep.endHz;
    const double rate = (double) source.getSampleRate();
    const int length = (int) (rate * duration);
    // The transforms need a power of two, and the windows must fit into the response.
    if (! juce::isPowerOfTwo (length) || length < hammersteinWindowLength)
        return false;

    // Not written into by the analysis thread while it is worked on.
    const AudioThread::SweepCaptureLease capture (source);
    if (capture.data() == nullptr)
        return false;

    into.thread = &source;
    into.orders = kernelsOfSweepCapture (capture.data(), source.getSineAmplitude(), duration, startHz, endHz, rate, K);
    return true;
}

//==============================================================================
int HammersteinAnalysisComponent::getNumPoints (AudioThread* source)
{
    return source == nullptr ? 0 : Maths::numPoints();
}

int HammersteinAnalysisComponent::buildSourceCurves (AudioThread& source)
{
    const int K = highestOrder.load();
    const int index = sourceIndexOf (source);
    if (index >= numSources)
        return 0;

    const juce::ScopedLock sl (kernelLock);
    const auto& entry = kernels[(size_t) index];
    // Only the K orders of one tick, measured from this very thread.
    if (entry.thread != &source || (int) entry.orders.size() != K)
        return 0;

    prepareCurveCache (K, Maths::numPoints());
    for (int m = 0; m < K; ++m)
        Maths::fillKernelCurve (curveCache[(size_t) m].data(), entry.orders[(size_t) m].data(), pointPositions);
    return K;
}

void HammersteinAnalysisComponent::mapToAxes (float& x, float& y)
{
    if (! hasAnySource())
        return;

    x = Maths::frequencyAxis (sampleRate).toFrequency (x);
    y = Maths::yToDb (y);
}

//==============================================================================
juce::String HammersteinAnalysisComponent::mouseReadoutText (juce::Point<float> position)
{
    const auto unzoomed = position.transformedBy (zoomTransform.inverted());
    const auto ends = labelledAxisEnds();
    return Maths::readoutText (Maths::readoutDb (unzoomed.y, ends.ymin, ends.ymax, plotBounds),
                               LogFrequencyAxis { ends.xmin, ends.xmax }.frequencyAtPixel (unzoomed.x, plotBounds));
}

void HammersteinAnalysisComponent::paintPlot (juce::Graphics& g)
{
    paintGrid (g);
    paintLegend (g);
}

void HammersteinAnalysisComponent::paintGrid (juce::Graphics& g)
{
    const float s = uiScale;
    const auto p = plotBounds;
    const auto bottom = (float) p.getBottom();
    const auto [xmin, ymin, xmax, ymax] = labelledAxisEnds();

    const auto grid = Maths::frequencyGrid (sampleRate);
    PlotFramePainter::paintFrequencyGrid (g, uiScale, grid, { xmin, xmax }, p, zoomTransform, paintedTexts);

    for (int k = 0; k <= 8; ++k)
    {
        const auto line = Maths::levelLine (k, ymin, ymax, p, zoomTransform);
        if (line.y < (float) p.getY() || line.y >= bottom)
            continue;

        drawWholeText (g, PlotFramePainter::labelNumber (line.db, 1) + " dB",
                       { truncated ((float) p.getX() - 63.0f * s), truncated (line.y - 6.0f * s), truncated (60.0f * s),
                         truncated (11.0f * s) },
                       juce::Justification::centredRight);
        if (k >= 1 && k <= 7)
            g.drawHorizontalLine ((int) line.y, (float) p.getX(), (float) p.getRight());
    }
}

void HammersteinAnalysisComponent::paintLegend (juce::Graphics& g)
{
    const std::array<bool, numSources> present { audioThread1 != nullptr, audioThread2 != nullptr,
                                                 hardwareThread != nullptr };
    paintedLegend.clear();
    for (const auto& row : Maths::legendRows (plotBounds, highestOrder.load(), present, &OpenGLGraph::curveColour))
    {
        auto area = row.textBox;
        for (int i = 0; i < row.numLines; ++i)
        {
            g.setColour (row.lineColours[(size_t) i]);
            g.drawLine (row.lineX0, row.lineY[(size_t) i], row.lineX1, row.lineY[(size_t) i]);
            area = area.getUnion ({ row.lineX0, row.lineY[(size_t) i] - 1.0f, row.lineX1 - row.lineX0, 2.0f });
        }
        g.setColour (row.textColour);
        drawWholeText (g, row.text, row.textBox.toNearestInt(), juce::Justification::centred);
        paintedLegend.add (area.getSmallestIntegerContainer().expanded (1));
    }
}

juce::RectangleList<int> HammersteinAnalysisComponent::textsOverPlot() const
{
    return hasAnySource() ? paintedLegend : juce::RectangleList<int>();
}

//==============================================================================
void HammersteinAnalysisComponent::resized()
{
    ParentTabComponent::resized();

    const float s = uiScale;
    orderCombo.setBounds (truncated ((float) getWidth() - 100.0f * s), truncated (5.0f * s), truncated (85.0f * s),
                          truncated (20.0f * s));
}
