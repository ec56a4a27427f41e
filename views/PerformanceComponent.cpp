/*
 * Draws the performance tab: for each source, numPoints processing times become one curve whose y
 * values sit on a time range shared by both slots. mapToAxes scans both sources, stores the
 * finished range in the two atomics and asks the graph to rebuild curves whenever that range
 * changes. buildSourceCurves then scales to the stored range, or to the source's own range while
 * the atomics are still negative. paintPlot labels the axis ends in ms and in buffer size.
 */
#include "views/PerformanceComponent.h"

#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "views/PerformanceCurveMaths.h"
#include "views/PlotFramePainter.h"
#include "views/ViewColours.h"

namespace
{
using Maths = PerformanceCurveMaths;
} // namespace

PerformanceComponent::PerformanceComponent()
{
    analysisKind = AnalysisKind::performanceTest;
}

PerformanceComponent::~PerformanceComponent()
{
    // Nothing may build curves from this tab while it goes away.
    graph->stopRendering();
}

int PerformanceComponent::getNumPoints (AudioThread*)
{
    // The count is the same for any source: 200 points.
    return Maths::numPoints;
}

int PerformanceComponent::buildSourceCurves (AudioThread& source)
{
    // Room for one curve of numPoints points, matching the single curve this returns.
    prepareCurveCache (1, Maths::numPoints);

    const auto times = source.getProcessingTimesMs();
    Maths::TimeRange range;
    // Until mapToAxes has stored a shared range, the curve is scaled to this source's own times,
    // so the two slots may differ in scale until the rebuild that mapToAxes triggers.
    if (cachedMinTimeMs.load() < 0.0)
    {
        Maths::include (range, times.data());
        range = Maths::finished (range);
    }
    else
    {
        range.min = cachedMinTimeMs.load();
        range.max = cachedMaxTimeMs.load();
    }

    Maths::fillCurve (curveCache[0].data(), times.data(), range);
    return 1;
}

void PerformanceComponent::mapToAxes (float& x, float& y)
{
    // Buffer sizes use slot 1's analysis length, or slot 2's when slot 1 is empty; with neither, x
    // and y stay normalised.
    auto* reference = audioThread1 != nullptr ? audioThread1 : audioThread2;
    if (reference == nullptr)
        return;

    Maths::TimeRange range;
    for (auto* source : { audioThread1, audioThread2 })
    {
        if (source != nullptr)
            Maths::include (range, source->getProcessingTimesMs().data());
    }
    range = Maths::finished (range);

    x = Maths::xToBufferSize (x, reference->getAnalysisLength());
    y = Maths::yToMilliseconds (y, range);

    // The curves are drawn on this range: a new one needs them built again.
    if (cachedMinTimeMs.exchange (range.min) != range.min || cachedMaxTimeMs.exchange (range.max) != range.max)
        graph->curvesChanged();
}

void PerformanceComponent::paintPlot (juce::Graphics& g)
{
    const float s = uiScale;
    const auto p = plotBounds;
    const auto [xmin, ymin, xmax, ymax] = labelledAxisEnds();

    g.setColour (textColour);
    const auto label = [this, &g, s] (const juce::String& text, float x, float y, float width)
    {
        drawWholeText (g, text, { truncated (x), truncated (y), truncated (width), truncated (20.0f * s) },
                       juce::Justification::centred);
    };
    const auto left = (float) p.getX(), right = (float) p.getRight();
    const auto top = (float) p.getY(), bottom = (float) p.getBottom();

    // The y-axis ends go in 50 by 20 boxes left of the plot, raised 6 px (scaled) so the text sits
    // about level with the top and bottom edges.
    label (PlotFramePainter::labelNumber (ymin, 1), left - 50.0f * s, bottom - 6.0f * s, 50.0f * s);
    label (PlotFramePainter::labelNumber (ymax, 1), left - 50.0f * s, top - 6.0f * s, 50.0f * s);
    label ("ms", left - 50.0f * s, top + (float) p.getHeight() * 0.5f - 6.0f * s, 50.0f * s);
    // The buffer-size ends are truncated to whole samples, in boxes 50 wide that start 25 before
    // the plot's left and right edges, so each is centred under its edge.
    label (juce::String ((int) xmin), left - 25.0f * s, bottom + 10.0f * s, 50.0f * s);
    label (juce::String ((int) xmax), right - 25.0f * s, bottom + 10.0f * s, 50.0f * s);
    label ("Buffer size", left + (float) p.getWidth() * 0.5f - 30.0f * s, bottom + 10.0f * s, 60.0f * s);
}

