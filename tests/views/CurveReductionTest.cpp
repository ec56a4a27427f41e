// The graph's vertex reduction: the reduced line and the full one, both rendered into
// images, light the same pixels to within one pixel, with far fewer vertices; and so do
// the graph's GL drawing of the reduced curve and the full curve as one smooth 2-pixel
// line, on the display's renderer.
#include "views/CurveReduction.h"
#include "views/OpenGLGraph.h"
#include "TabTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
const bool windowManagerAtoms = (viewtest::createWindowManagerAtoms(), true);

constexpr int width = 900, height = 600;

// Pixels around the viewport in the software renderer's images, so that what lies just
// outside it is compared too.
constexpr int margin = 2;

float pixelX (float x, int m) { return (x + 1.0f) * 0.5f * (float) width + (float) m; }
float pixelY (float y, int m) { return (1.0f - y) * 0.5f * (float) height + (float) m; }

// Vertices in zoomed normalised coordinates, drawn as polylines, with m pixels around the viewport.
juce::Image render (const std::vector<float>& vertices, const std::vector<int>& stripFirst = {},
                    const std::vector<int>& stripCount = {}, float lineWidth = 1.0f,
                    juce::Colour colour = juce::Colours::white, int m = margin)
{
    juce::Image image (juce::Image::ARGB, width + 2 * m, height + 2 * m, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    juce::Path path;
    const auto strip = [&] (size_t first, size_t count)
    {
        for (size_t i = first; i < first + count; ++i)
        {
            const float x = pixelX (vertices[2 * i], m), y = pixelY (vertices[2 * i + 1], m);
            if (i == first)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
    };
    if (stripFirst.empty())
        strip (0, vertices.size() / 2);
    for (size_t s = 0; s < stripFirst.size(); ++s)
        strip ((size_t) stripFirst[s], (size_t) stripCount[s]);
    g.setColour (colour);
    // GL draws each segment on its own: no mitred spikes at the sharp turns.
    g.strokePath (path, juce::PathStrokeType (lineWidth, juce::PathStrokeType::beveled));
    return image;
}

// A reduced curve: its strips as polylines, its bands as the rectangles they are, its dots as dots.
juce::Image render (const CurveReduction::Drawing& d)
{
    auto image = render (d.line, d.stripFirst, d.stripCount);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    for (size_t r = 0; r + 12 <= d.bands.size(); r += 12)
    {
        // Two triangles: their first and last vertex are opposite corners.
        const float x0 = pixelX (d.bands[r], margin), y0 = pixelY (d.bands[r + 1], margin);
        const float x1 = pixelX (d.bands[r + 10], margin), y1 = pixelY (d.bands[r + 11], margin);
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, y1, x1, y0));
    }
    for (size_t p = 0; p + 2 <= d.dots.size(); p += 2)
        g.fillEllipse (pixelX (d.dots[p], margin) - 1.0f, pixelY (d.dots[p + 1], margin) - 1.0f, 2.0f, 2.0f); // GL's 2-pixel point
    return image;
}

// Pixels of a that are clearly lit and have no lit pixel of b within one pixel.
int unmatchedPixels (const juce::Image& a, const juce::Image& b)
{
    int unmatched = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (a.getPixelAt (x, y).getAlpha() < 128)
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && ! found; ++dy)
                for (int dx = -1; dx <= 1 && ! found; ++dx)
                    found = b.getPixelAt (x + dx, y + dy).getAlpha() > 0;
            unmatched += found ? 0 : 1;
        }
    return unmatched;
}

int litPixels (const juce::Image& a)
{
    int lit = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            lit += a.getPixelAt (x, y).getAlpha() >= 128 ? 1 : 0;
    return lit;
}

std::vector<float> curveOverX (int n, const std::function<float (float)>& yOfX)
{
    std::vector<float> curve ((size_t) (2 * n));
    for (int i = 0; i < n; ++i)
    {
        const float x = -1.0f + 2.0f * (float) i / (float) (n - 1);
        curve[(size_t) (2 * i)] = x;
        curve[(size_t) (2 * i + 1)] = yOfX (x);
    }
    return curve;
}

std::vector<float> transformed (const std::vector<float>& curve, const juce::AffineTransform& t)
{
    auto out = curve;
    for (size_t p = 0; p + 1 < out.size(); p += 2)
        t.transformPoint (out[p], out[p + 1]);
    return out;
}

// A zoom in normalised coordinates, as the graph composes it.
const juce::AffineTransform unzoomed;
const auto zoomedIn = juce::AffineTransform::scale (8.0f, 3.0f).translated (2.0f, 0.5f);
const auto zoomedOut = juce::AffineTransform::scale (0.25f, 0.5f).translated (-0.3f, 0.1f);

struct OverXCase
{
    const char* name;
    std::function<float (float)> y;
};

const OverXCase overXCases[] = {
    { "sharp peaks", [] (float x)
      {
          const float spikes = std::fmod (std::abs (x * 37.0f), 1.0f) < 0.0007f ? 0.9f : 0.0f;
          return -0.8f + spikes + 0.05f * std::sin (x * 3.0f);
      } },
    { "sine of many periods per column", [] (float x) { return 0.6f * std::sin (x * 20000.0f); } },
    { "step", [] (float x) { return x < 0.1234f ? -0.5f : 0.7f; } },
    { "noise over a slope", [] (float x) { return 0.5f * x + 0.2f * std::sin (x * 91771.0f) * std::sin (x * 313.0f); } },
    // The Oscilloscope's default tone at N = 16384: under half a period per column, so
    // most columns rise or fall steeply without turning.
    { "sine of less than a period per column", [] (float x) { return 0.8f * std::sin (x * 1165.0f); } },
};

// Every curve over x at every zoom, with its reduction.
void forEachCurveAndZoom (const std::function<void (const std::string& zoomName, const std::vector<float>& curve,
                                                    const juce::AffineTransform& t,
                                                    const CurveReduction::Drawing& reduced)>& check)
{
    for (const auto& c : overXCases)
        for (const auto& [zoomName, t] : { std::pair { "unzoomed", unzoomed }, std::pair { "zoomed in", zoomedIn },
                                           std::pair { "zoomed out", zoomedOut } })
        {
            SCOPED_TRACE (std::string (c.name) + ", " + zoomName);
            const auto curve = curveOverX (65536, c.y);
            CurveReduction::Drawing reduced;
            CurveReduction::reduceOverX (curve.data(), curve.size() / 2, t, width, height, reduced);
            check (zoomName, curve, t, reduced);
        }
}
} // namespace

TEST (CurveReduction, OverXLightsThePixelsOfTheFullCurveWithAFewVerticesPerColumn)
{
    forEachCurveAndZoom ([&] (const std::string&, const std::vector<float>& curve, const juce::AffineTransform& t,
                              const CurveReduction::Drawing& reduced)
    {
        // Four per column on screen, and the merged columns far outside it.
        EXPECT_LE (reduced.line.size() / 2 + reduced.bands.size() / 12, (size_t) (4 * (width + 6)));
        const auto full = render (transformed (curve, t));
        const auto drawn = render (reduced);
        ASSERT_GT (litPixels (full), 0);
        EXPECT_EQ (unmatchedPixels (full, drawn), 0);
        EXPECT_EQ (unmatchedPixels (drawn, full), 0);
    });
}

// A dense curve's steep columns are filled like its turning ones: a smoothed line down a
// whole column costs the software renderer far more than the rectangle lighting the same
// pixels (the first test checks that they are the same).
TEST (CurveReduction, SteepColumnsOfADenseCurveAreBandsNotSmoothedLines)
{
    const auto curve = curveOverX (16384, overXCases[4].y);
    CurveReduction::Drawing reduced;
    CurveReduction::reduceOverX (curve.data(), curve.size() / 2, unzoomed, width, height, reduced);

    float lineLength = 0.0f;
    for (size_t s = 0; s < reduced.stripFirst.size(); ++s)
        for (int i = reduced.stripFirst[s]; i + 1 < reduced.stripFirst[s] + reduced.stripCount[s]; ++i)
            lineLength += std::hypot (pixelX (reduced.line[(size_t) (2 * i + 2)], 0) - pixelX (reduced.line[(size_t) (2 * i)], 0),
                                      pixelY (reduced.line[(size_t) (2 * i + 3)], 0) - pixelY (reduced.line[(size_t) (2 * i + 1)], 0));
    // Smoothed lines only where the sine is flat near its turns, if at all: far from the
    // several hundred pixels of line per column a steep column took.
    EXPECT_LT (lineLength, (float) width) << reduced.stripFirst.size() << " strips";
    EXPECT_GT (reduced.bands.size(), 0u);
}

TEST (CurveReduction, OverXKeepsACurveThatGoesBackInX)
{
    // A hysteresis loop traced twice: runs, not sorted columns.
    std::vector<float> curve;
    for (int i = 0; i < 20000; ++i)
    {
        const float phase = (float) i / 10000.0f * juce::MathConstants<float>::twoPi;
        curve.push_back (0.9f * std::sin (phase));
        curve.push_back (0.5f * std::sin (phase + 0.7f));
    }
    CurveReduction::Drawing reduced;
    CurveReduction::reduceOverX (curve.data(), curve.size() / 2, unzoomed, width, height, reduced);
    EXPECT_LT (reduced.line.size(), curve.size());
    EXPECT_EQ (unmatchedPixels (render (curve), render (reduced)), 0);
    EXPECT_EQ (unmatchedPixels (render (reduced), render (curve)), 0);
}

TEST (CurveReduction, ParametricDropsPointsWithinHalfAPixelOnly)
{
    struct Case
    {
        const char* name;
        int periods;
        float phase;
        size_t maxVertices; // at no zoom
    };
    // A thin ellipse retraced many times (points pixels apart: nothing to drop), a line
    // traced back and forth, and figures whose points lie far closer than a pixel.
    for (const auto& c : { Case { "ellipse of 400 periods", 400, 0.3f, 65536 }, Case { "line", 3, 0.0f, 12000 },
                           Case { "one period", 1, 1.2f, 6000 } })
        for (const auto* zoom : { &unzoomed, &zoomedIn, &zoomedOut })
        {
            SCOPED_TRACE (c.name);
            const auto& t = *zoom;
            std::vector<float> curve;
            for (int i = 0; i < 65536; ++i)
            {
                const float phase = (float) c.periods * (float) i / 65536.0f * juce::MathConstants<float>::twoPi;
                curve.push_back (0.8f * std::sin (phase));
                curve.push_back (0.7f * std::sin (phase + c.phase));
            }
            CurveReduction::Drawing reduced;
            CurveReduction::reduceParametric (curve.data(), curve.size() / 2, t, width, height, reduced);

            const auto full = transformed (curve, t);
            if (zoom == &unzoomed)
            {
                EXPECT_LE ((reduced.line.size() + reduced.dots.size()) / 2, c.maxVertices);
            }
            EXPECT_TRUE (reduced.bands.empty());
            // The last point stays, the end of a strip or a dot.
            EXPECT_TRUE ((! reduced.line.empty() && reduced.line.back() == full.back())
                         || (! reduced.dots.empty() && reduced.dots.back() == full.back()));
            EXPECT_EQ (unmatchedPixels (render (full), render (reduced)), 0);
            EXPECT_EQ (unmatchedPixels (render (reduced), render (full)), 0);
        }
}

// Transfer curves come sorted by input. One output per input (a soft clipper) is a line
// of few vertices; an ellipse (a phase shift) alternates between its two branches, and
// no segment of what is drawn may cross its inside.
TEST (CurveReduction, SortedTransferCurvesAreLinesWhereOneOutputFollowsEachInput)
{
    std::vector<float> clipper, ellipse;
    std::vector<std::pair<float, float>> sortedEllipse;
    for (int i = 0; i < 65536; ++i)
    {
        const float x = -0.9f + 1.8f * (float) i / 65535.0f;
        clipper.insert (clipper.end(), { x, std::tanh (3.0f * x) * 0.8f });
        const float phase = (float) i / 65536.0f * juce::MathConstants<float>::twoPi;
        sortedEllipse.emplace_back (0.8f * std::sin (phase), 0.4f * std::cos (phase));
    }
    std::sort (sortedEllipse.begin(), sortedEllipse.end());
    for (const auto& [x, y] : sortedEllipse)
        ellipse.insert (ellipse.end(), { x, y });

    CurveReduction::Drawing line, ring;
    CurveReduction::reduceParametric (clipper.data(), clipper.size() / 2, unzoomed, width, height, line);
    CurveReduction::reduceParametric (ellipse.data(), ellipse.size() / 2, unzoomed, width, height, ring);

    EXPECT_EQ (line.stripFirst.size(), 1u);
    EXPECT_TRUE (line.dots.empty());
    EXPECT_LT (line.line.size() / 2, 300u);
    EXPECT_EQ (unmatchedPixels (render (clipper), render (line)), 0);
    EXPECT_EQ (unmatchedPixels (render (line), render (clipper)), 0);

    // Every point drawn, and the middle of every segment, lies on the ring.
    const auto offRing = [] (float x, float y)
    {
        const float px = x * 0.5f * (float) width, py = y * 0.5f * (float) height; // pixels from the centre
        const float a = 0.8f * 0.5f * (float) width, b = 0.4f * 0.5f * (float) height;
        const float r = std::sqrt ((px / a) * (px / a) + (py / b) * (py / b));
        return std::abs (r - 1.0f) * b; // pixels, at most, along the short axis
    };
    float worst = 0.0f;
    for (size_t s = 0; s < ring.stripFirst.size(); ++s)
        for (int v = ring.stripFirst[s]; v + 1 < ring.stripFirst[s] + ring.stripCount[s]; ++v)
        {
            const auto i = (size_t) (2 * v);
            worst = std::max (worst, offRing (0.5f * (ring.line[i] + ring.line[i + 2]), 0.5f * (ring.line[i + 1] + ring.line[i + 3])));
        }
    for (size_t p = 0; p + 2 <= ring.dots.size(); p += 2)
        worst = std::max (worst, offRing (ring.dots[p], ring.dots[p + 1]));
    EXPECT_LT (worst, 1.5f);
    EXPECT_FALSE (ring.dots.empty());
}

// A point exactly on a column's left edge belongs to that column, wherever it falls
// among the points the reduction takes four at a time. A spike on every edge, then flat
// points: every column from the first spike's to the last's is a band reaching its own
// spike, one run with no line between its columns. A column that took the next one's
// spike would leave that one flat, a line between bands.
TEST (CurveReduction, PointsOnColumnEdgesBelongToTheColumnTheyStart)
{
    // 256 columns, x exactly on the pixel grid: px = (x + 1) * 128.
    constexpr int columns = 256, firstSpike = 16, lastSpike = 240;
    const auto px = [] (float x) { return (x + 1.0f) * 0.5f * (float) columns; };
    for (const int perColumn : { 4, 8 })
        for (int lead = 0; lead < 4; ++lead)
        {
            SCOPED_TRACE (juce::String (perColumn) + " points per column, " + juce::String (lead) + " before the first edge");
            std::vector<float> curve;
            for (int m = firstSpike * perColumn - lead; m <= lastSpike * perColumn; ++m)
                curve.insert (curve.end(), { (float) m / (float) perColumn / 128.0f - 1.0f, m % perColumn == 0 ? 0.5f : 0.0f });
            CurveReduction::Drawing reduced;
            CurveReduction::reduceOverX (curve.data(), curve.size() / 2, unzoomed, columns, columns, reduced);

            // The highest band top over each column.
            std::vector<float> top ((size_t) columns, -2.0f);
            for (size_t r = 0; r + 12 <= reduced.bands.size(); r += 12)
                for (int c = std::max (0, (int) std::lround (px (reduced.bands[r])));
                     c < std::min (columns, (int) std::lround (px (reduced.bands[r + 10]))); ++c)
                    top[(size_t) c] = std::max (top[(size_t) c], std::max (reduced.bands[r + 1], reduced.bands[r + 11]));
            int belowSpike = 0;
            for (int c = firstSpike; c < lastSpike; ++c)
                belowSpike += top[(size_t) c] >= 0.5f ? 0 : 1;
            EXPECT_EQ (belowSpike, 0) << "columns whose band does not reach the spike";

            // Lines only into the run (ending at the first spike) and out of it (from the
            // last band column's last point to the last spike).
            int inside = 0;
            for (size_t p = 0; p + 1 < reduced.line.size(); p += 2)
                inside += px (reduced.line[p]) > (float) firstSpike && px (reduced.line[p]) < (float) (lastSpike - 1) ? 1 : 0;
            EXPECT_EQ (inside, 0) << "line vertices between the band columns";
            // The last spike, alone in its column, ends the line.
            ASSERT_GE (reduced.line.size(), 2u);
            EXPECT_EQ (reduced.line.back(), 0.5f);
        }
}

// A run of band columns reaches one column further at each end, where the line's
// crossings of its outer columns reach half a column beyond them: bands over columns
// first ... last span exactly the column edges first - 1 to last + 2, and the outer
// columns show their neighbours' extremes, with either kind of rectangles.
TEST (CurveReduction, ARunOfBandsSpansTheColumnsBesideItsOuterColumns)
{
    constexpr int columns = 256, perColumn = 8, first = 100, last = 139;
    const float sx = 0.5f * (float) columns, sy = 0.5f * (float) columns;
    const auto edge = [sx] (int column) { return (float) column / sx - 1.0f; };
    std::vector<float> curve;
    for (int m = 0; m < columns * perColumn; ++m)
    {
        const int column = m / perColumn;
        const float y = column >= first && column <= last ? (m % 2 == 0 ? 0.5f : -0.5f) : 0.0f;
        curve.insert (curve.end(), { ((float) m + 0.5f) / (float) perColumn / sx - 1.0f, y });
    }
    for (const auto kind : { CurveReduction::BandRectangles::mergedRuns, CurveReduction::BandRectangles::perColumn })
    {
        SCOPED_TRACE (kind == CurveReduction::BandRectangles::mergedRuns ? "merged runs" : "per column");
        CurveReduction::Drawing reduced;
        CurveReduction::reduceOverX (curve.data(), curve.size() / 2, unzoomed, columns, columns, reduced, kind);
        ASSERT_FALSE (reduced.bands.empty());

        float left = 2.0f, right = -2.0f;
        // Over each column, the highest top and the lowest bottom of the bands covering it.
        std::vector<float> top ((size_t) columns, -2.0f), bottom ((size_t) columns, 2.0f);
        for (size_t r = 0; r + 12 <= reduced.bands.size(); r += 12)
        {
            const float x0 = std::min (reduced.bands[r], reduced.bands[r + 10]);
            const float x1 = std::max (reduced.bands[r], reduced.bands[r + 10]);
            left = std::min (left, x0);
            right = std::max (right, x1);
            for (int c = 0; c < columns; ++c)
                if (edge (c) >= x0 && edge (c + 1) <= x1)
                {
                    top[(size_t) c] = std::max (top[(size_t) c],
                                                std::max (reduced.bands[r + 1], reduced.bands[r + 11]));
                    bottom[(size_t) c] = std::min (bottom[(size_t) c],
                                                   std::min (reduced.bands[r + 1], reduced.bands[r + 11]));
                }
        }
        EXPECT_EQ (left, edge (first - 1));
        EXPECT_EQ (right, edge (last + 2));
        // Half the line's width beyond the extremes, at most a row more where an edge is
        // moved to a row boundary.
        for (const int c : { first - 1, first, last, last + 1 })
        {
            SCOPED_TRACE (c);
            EXPECT_GE (top[(size_t) c], 0.5f + CurveReduction::lineHalfWidth / sy - 1.0f / sy);
            EXPECT_LE (bottom[(size_t) c], -0.5f - CurveReduction::lineHalfWidth / sy + 1.0f / sy);
        }
    }
}

// Kept points of a transfer curve less than the join distance apart are one line
// however close to it they come: a flat curve whose points lie 0.6, 1.0, 1.3 and 1.45
// pixels apart is one strip, with no dots.
TEST (CurveReduction, TransferCurvePointsCloserThanTheJoinDistanceAreOneStrip)
{
    const float spacings[] = { 0.6f, 1.0f, 1.3f, 1.45f };
    std::vector<float> curve;
    float px = 100.0f;
    for (int i = 0; px < 800.0f; ++i)
    {
        curve.insert (curve.end(), { px / (0.5f * (float) width) - 1.0f, 0.25f });
        px += spacings[i % 4];
    }
    CurveReduction::Drawing reduced;
    CurveReduction::reduceParametric (curve.data(), curve.size() / 2, unzoomed, width, height, reduced);
    EXPECT_EQ (reduced.stripFirst.size(), 1u);
    EXPECT_TRUE (reduced.dots.empty()) << reduced.dots.size() / 2 << " dots";
    EXPECT_EQ (unmatchedPixels (render (curve), render (reduced)), 0);
}

TEST (CurveReduction, EmptyAndSinglePointCurves)
{
    CurveReduction::Drawing out;
    CurveReduction::reduceOverX (nullptr, 0, unzoomed, width, height, out);
    CurveReduction::reduceParametric (nullptr, 0, unzoomed, width, height, out);
    EXPECT_TRUE (out.line.empty() && out.stripFirst.empty() && out.bands.empty());

    const float one[] = { 0.25f, -0.5f };
    CurveReduction::reduceOverX (one, 1, unzoomed, width, height, out);
    EXPECT_EQ (out.line, (std::vector<float> { 0.25f, -0.5f }));
    EXPECT_EQ (out.stripCount, std::vector<int> { 1 });
    out.clear();
    CurveReduction::reduceParametric (one, 1, zoomedIn, width, height, out);
    EXPECT_TRUE (out.line.empty());
    EXPECT_EQ (out.dots.size(), 2u);
}

namespace
{
// A window with a GL context of its own whose frames are drawn into images of the
// graph's size, in the graph's curve state.
class GlCanvas : public juce::Component
{
public:
    GlCanvas()
    {
        setSize (width, height);
        addToDesktop (0);
        setVisible (true);
        context.setComponentPaintingEnabled (false);
        context.attachTo (*this);
    }

    ~GlCanvas() override { context.detach(); }

    juce::Image render (juce::Colour colour, const std::function<void()>& draw)
    {
        juce::Image result;
        std::atomic<bool> done { false };
        context.executeOnGLThread ([&] (juce::OpenGLContext& c)
        {
            using namespace juce::gl;
            juce::Image target (juce::Image::ARGB, width, height, true, juce::OpenGLImageType());
            if (auto* frameBuffer = juce::OpenGLImageType::getFrameBufferFrom (target))
            {
                c.extensions.glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer->getFrameBufferID());
                glViewport (0, 0, width, height);
                OpenGLGraph::setUpCurveDrawing();
                glColor3ub (colour.getRed(), colour.getGreen(), colour.getBlue());
                draw();
                glDisableClientState (GL_VERTEX_ARRAY);
                glFinish();
                c.extensions.glBindFramebuffer (GL_FRAMEBUFFER, 0);
                result = juce::SoftwareImageType().convert (target);
            }
            done = true;
        }, false);
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return done.load(); }, 30000));
        return result;
    }

private:
    juce::OpenGLContext context;
};

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

bool isOpaque (juce::Colour pixel, juce::Colour colour)
{
    return pixel.getAlpha() == 255 && std::abs (pixel.getRed() - colour.getRed()) <= 2
        && std::abs (pixel.getGreen() - colour.getGreen()) <= 2 && std::abs (pixel.getBlue() - colour.getBlue()) <= 2;
}
} // namespace

TEST (CurveReduction, GraphsDrawingOfTheReducedCurveLightsThePixelsOfTheFullLine)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    GlCanvas canvas;
    const auto colour = juce::Colour (200, 90, 40);

    forEachCurveAndZoom ([&] (const std::string& zoomName, const std::vector<float>& curve,
                              const juce::AffineTransform& t, const CurveReduction::Drawing& reduced)
    {
        const auto points = transformed (curve, t);

        // The full curve's 2-pixel line from the software renderer: GL's own smooth line
        // through 65536 points covers its pixels only partly, pale and thin where flat.
        const auto full = render (points, {}, {}, 2.0f, colour, 0);
        const auto drawn = canvas.render (colour, [&] { OpenGLGraph::drawCurve (reduced); });
        ASSERT_TRUE (full.isValid() && drawn.isValid());
        if (zoomName == "unzoomed")
        {
            EXPECT_GT (litPixels (full), 0);
        }
        EXPECT_EQ (unmatchedPixels (full, drawn), 0);
        EXPECT_EQ (unmatchedPixels (drawn, full), 0);

        // Inside what the line fills solid, the drawing is solid in the same colour: a
        // column's band is neither paler nor darker than the line's crossings of it.
        int paler = 0;
        for (int y = 1; y < height - 1; ++y)
            for (int x = 1; x < width - 1; ++x)
            {
                bool solid = true;
                for (int dy = -1; dy <= 1 && solid; ++dy)
                    for (int dx = -1; dx <= 1 && solid; ++dx)
                        solid = isOpaque (full.getPixelAt (x + dx, y + dy), colour);
                paler += solid && ! isOpaque (drawn.getPixelAt (x, y), colour) ? 1 : 0;
            }
        EXPECT_EQ (paler, 0);
    });

    // The sine's columns are bands: no smoothed line crosses them.
    const auto curve = curveOverX (65536, overXCases[1].y);
    CurveReduction::Drawing reduced;
    CurveReduction::reduceOverX (curve.data(), curve.size() / 2, unzoomed, width, height, reduced);
    std::vector<bool> covered ((size_t) width, false);
    for (size_t r = 0; r + 12 <= reduced.bands.size(); r += 12)
        for (int x = (int) std::round (pixelX (reduced.bands[r], 0)); x < (int) std::round (pixelX (reduced.bands[r + 10], 0)); ++x)
            if (x >= 0 && x < width)
                covered[(size_t) x] = true;
    EXPECT_EQ (std::count (covered.begin() + 1, covered.end() - 1, false), 0);
    EXPECT_LE (reduced.line.size() / 2, 8u);
}

TEST (CurveReduction, MergedBandRunsLightExactlyThePixelsOfOneRectanglePerColumn)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    GlCanvas canvas;
    const auto colour = juce::Colour (40, 200, 90);

    const OverXCase cases[] = {
        overXCases[1],
        { "noise", [] (float x) { return 0.7f * std::sin (x * 91771.0f) * std::sin (x * 7919.0f + std::sin (x * 313.0f)); } },
        // An attack and a release: the envelope of the tone changes slowly over many columns.
        { "tone under a slow envelope", [] (float x)
          {
              const float envelope = x < 0.0f ? 0.9f - 0.8f * std::exp (-(x + 1.0f) * 4.0f)
                                              : 0.1f + 0.8f * std::exp (-x * 3.0f);
              return envelope * std::sin (x * 20000.0f);
          } },
    };
    for (const auto& c : cases)
        for (const auto& [zoomName, t] : { std::pair { "unzoomed", unzoomed }, std::pair { "zoomed in", zoomedIn },
                                           std::pair { "zoomed out", zoomedOut } })
        {
            SCOPED_TRACE (std::string (c.name) + ", " + zoomName);
            const auto curve = curveOverX (65536, c.y);
            CurveReduction::Drawing merged, perColumn;
            CurveReduction::reduceOverX (curve.data(), curve.size() / 2, t, width, height, merged);
            CurveReduction::reduceOverX (curve.data(), curve.size() / 2, t, width, height, perColumn,
                                         CurveReduction::BandRectangles::perColumn);
            EXPECT_EQ (merged.line, perColumn.line);
            ASSERT_GT (perColumn.bands.size() / 12, 100u);
            // What costs the renderer: the pixels it fills in one-column-wide rectangles.
            const auto thinPixels = [] (const CurveReduction::Drawing& d)
            {
                float pixels = 0.0f;
                for (size_t r = 0; r + 12 <= d.bands.size(); r += 12)
                    if (pixelX (d.bands[r + 10], 0) - pixelX (d.bands[r], 0) < 1.5f)
                        pixels += std::abs (pixelY (d.bands[r + 11], 0) - pixelY (d.bands[r + 1], 0));
                return pixels;
            };
            EXPECT_LT (thinPixels (merged), 0.25f * thinPixels (perColumn));

            const auto expected = canvas.render (colour, [&] { OpenGLGraph::drawCurve (perColumn); });
            const auto drawn = canvas.render (colour, [&] { OpenGLGraph::drawCurve (merged); });
            ASSERT_TRUE (expected.isValid() && drawn.isValid());
            EXPECT_EQ (differingPixels (expected, drawn), 0);
        }
}

TEST (CurveReduction, BandsUnderLaterCurvesAreLeftOutWithoutChangingAPixel)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    GlCanvas canvas;

    // Six curves over each other, as three stereo sources draw them: tones of one range
    // that hide the ones below, tones at offsets that hide them only in part, and an
    // attack and release whose bands change height from column to column; a smooth curve
    // among them has no bands and hides nothing.
    const auto tone = [] (float amplitude, float offset, float rate)
    { return [=] (float x) { return offset + amplitude * std::sin (x * rate) * std::sin (x * 7919.0f + std::sin (x * 313.0f)); }; };
    const auto envelope = [] (float speed, float rate)
    {
        return [=] (float x)
        {
            const float e = x < 0.0f ? 0.9f - 0.8f * std::exp (-(x + 1.0f) * speed) : 0.1f + 0.8f * std::exp (-x * speed);
            return e * std::sin (x * rate);
        };
    };
    const std::pair<const char*, std::vector<std::function<float (float)>>> cases[] = {
        { "one range", { tone (0.6f, 0.0f, 91771.0f), tone (0.6f, 0.0f, 20011.0f), tone (0.58f, 0.01f, 40009.0f),
                         tone (0.6f, 0.0f, 60013.0f), tone (0.6f, -0.01f, 80021.0f), tone (0.61f, 0.0f, 30011.0f) } },
        { "offsets", { tone (0.3f, -0.4f, 91771.0f), tone (0.3f, -0.1f, 20011.0f), [] (float x) { return 0.5f * std::sin (x * 3.0f); },
                       tone (0.3f, 0.2f, 40009.0f), tone (0.5f, 0.0f, 60013.0f), tone (0.2f, 0.1f, 80021.0f) } },
        { "envelopes", { envelope (4.0f, 20000.0f), envelope (3.0f, 30000.0f), envelope (6.0f, 25000.0f),
                         envelope (2.0f, 20011.0f), envelope (5.0f, 40009.0f), envelope (3.5f, 50021.0f) } },
    };
    const juce::Colour colours[] = { juce::Colour (200, 90, 40), juce::Colour (40, 200, 90), juce::Colour (90, 40, 200),
                                     juce::Colour (220, 220, 40), juce::Colour (40, 220, 220), juce::Colour (220, 40, 220) };
    const auto filledPixels = [] (const std::vector<float>& bands)
    {
        double pixels = 0.0;
        for (size_t r = 0; r + 12 <= bands.size(); r += 12)
            pixels += (double) (pixelX (bands[r + 2], 0) - pixelX (bands[r], 0)) * (double) std::abs (pixelY (bands[r + 5], 0) - pixelY (bands[r + 1], 0));
        return pixels;
    };

    for (const auto& [name, curves] : cases)
        for (const auto& [zoomName, t] : { std::pair { "unzoomed", unzoomed }, std::pair { "zoomed in", zoomedIn },
                                           std::pair { "zoomed out", zoomedOut } })
        {
            SCOPED_TRACE (std::string (name) + ", " + zoomName);
            std::vector<CurveReduction::Drawing> drawings (curves.size());
            std::vector<const CurveReduction::Drawing*> layers;
            for (size_t k = 0; k < curves.size(); ++k)
            {
                const auto curve = curveOverX (65536, curves[k]);
                CurveReduction::reduceOverX (curve.data(), curve.size() / 2, t, width, height, drawings[k]);
                layers.push_back (&drawings[k]);
            }
            std::vector<std::vector<float>> visible;
            CurveReduction::hideCoveredBands (layers, width, visible);

            const auto draw = [&] (bool onlyVisible)
            {
                for (size_t k = 0; k < drawings.size(); ++k)
                {
                    juce::gl::glColor3ub (colours[k].getRed(), colours[k].getGreen(), colours[k].getBlue());
                    OpenGLGraph::drawCurve (drawings[k], onlyVisible ? visible[k] : drawings[k].bands);
                }
            };
            const auto everyBand = canvas.render (colours[0], [&] { draw (false); });
            const auto visibleBands = canvas.render (colours[0], [&] { draw (true); });
            ASSERT_TRUE (everyBand.isValid() && visibleBands.isValid());
            EXPECT_EQ (differingPixels (everyBand, visibleBands), 0);

            double before = 0.0, after = 0.0;
            for (size_t k = 0; k < drawings.size(); ++k)
            {
                before += filledPixels (drawings[k].bands);
                after += filledPixels (visible[k]);
            }
            EXPECT_GT (before, 0.0);
            // Whatever a tab shows, no more is filled than before.
            EXPECT_LE (after, before);
            if (std::string (name) == "one range" && std::string (zoomName) != "zoomed in")
            {
                EXPECT_LT (after, 0.35 * before);
            }
        }
}

// A curve exactly on an edge of the plot, or of the zoom (a kernel at 0 dB on the
// Hammerstein tab's top line), and one a hair beyond it: the graph's drawing of the
// reduced curve lights every column the full line lights, as GL draws both.
TEST (CurveReduction, ACurveAlongAnEdgeLightsTheColumnsOfTheFullLine)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    GlCanvas canvas;
    const auto colour = juce::Colour (200, 90, 40);

    // Points denser to the right, as a logarithmic frequency axis places them.
    const auto along = [] (float edge, float ripple)
    {
        constexpr int n = 8192;
        std::vector<float> curve (2 * n);
        for (int i = 0; i < n; ++i)
        {
            const float t = (float) i / (float) (n - 1);
            curve[(size_t) (2 * i)] = 2.0f * std::sqrt (t) - 1.0f;
            curve[(size_t) (2 * i + 1)] = edge + ripple * std::sin ((float) i * 0.37f);
        }
        return curve;
    };
    // A zoom whose top edge is the curve's level: -0.5 drawn on the viewport's top.
    const auto toTheTop = juce::AffineTransform::scale (1.0f, 4.0f / 3.0f).translated (0.0f, 5.0f / 3.0f);

    struct Case
    {
        const char* name;
        float edge, ripple;
        juce::AffineTransform zoom;
    };
    for (const auto& c : { Case { "on the top edge", 1.0f, 0.0f, {} }, Case { "a hair about the top", 1.0f, 1.0e-5f, {} },
                           Case { "a hair above the top", 1.0f + 2.0e-6f, 1.0e-6f, {} },
                           Case { "on the bottom edge", -1.0f, 0.0f, {} },
                           Case { "on the zoom's top edge", -0.5f, 1.0e-5f, toTheTop } })
    {
        SCOPED_TRACE (c.name);
        const auto points = transformed (along (c.edge, c.ripple), c.zoom);
        CurveReduction::Drawing reduced;
        const auto curve = along (c.edge, c.ripple);
        CurveReduction::reduceOverX (curve.data(), curve.size() / 2, c.zoom, width, height, reduced);

        const auto full = canvas.render (colour, [&]
        {
            using namespace juce::gl;
            glBegin (GL_LINE_STRIP);
            for (size_t p = 0; p + 1 < points.size(); p += 2)
                glVertex2f (points[p], points[p + 1]);
            glEnd();
        });
        const auto drawn = canvas.render (colour, [&] { OpenGLGraph::drawCurve (reduced); });
        ASSERT_TRUE (full.isValid() && drawn.isValid());

        const auto litColumns = [] (const juce::Image& image)
        {
            std::vector<bool> lit ((size_t) image.getWidth(), false);
            for (int x = 0; x < image.getWidth(); ++x)
                for (int y = 0; y < image.getHeight() && ! lit[(size_t) x]; ++y)
                    lit[(size_t) x] = image.getPixelAt (x, y).getAlpha() >= 64;
            return lit;
        };
        const auto fullColumns = litColumns (full), drawnColumns = litColumns (drawn);
        int missing = 0, lit = 0;
        for (size_t x = 0; x < fullColumns.size(); ++x)
        {
            lit += fullColumns[x] ? 1 : 0;
            missing += fullColumns[x] && ! drawnColumns[x] ? 1 : 0;
        }
        EXPECT_EQ (missing, 0) << "of " << lit << " columns the full line lights";
    }
}

// Points not measured (y not a number) are a gap: the line stops before them and goes on
// after them, and the parts it draws are those of the measured stretches alone.
TEST (CurveReduction, PointsThatAreNoNumberAreAGapInTheLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> curve;
    for (int i = 0; i < 3000; ++i)
    {
        const float x = -1.0f + 2.0f * (float) i / 2999.0f;
        const bool measured = i < 1000 || i >= 2000;
        curve.push_back (x);
        curve.push_back (measured ? 0.5f * std::sin (20.0f * x) : nan);
    }

    CurveReduction::Drawing reduced;
    CurveReduction::reduceOverXWithGaps (curve.data(), curve.size() / 2, {}, width, height, reduced);
    const float gapStart = curve[2 * 999], gapEnd = curve[2 * 2000];
    for (size_t v = 0; v + 1 < reduced.line.size(); v += 2)
    {
        ASSERT_TRUE (std::isfinite (reduced.line[v + 1]));
        EXPECT_FALSE (reduced.line[v] > gapStart && reduced.line[v] < gapEnd) << "a vertex in the gap";
    }
    for (size_t s = 0; s < reduced.stripFirst.size(); ++s)
    {
        const float first = reduced.line[2 * (size_t) reduced.stripFirst[s]];
        const float last = reduced.line[2 * (size_t) (reduced.stripFirst[s] + reduced.stripCount[s] - 1)];
        EXPECT_FALSE (first <= gapStart && last >= gapEnd) << "a strip across the gap";
    }

    // What it draws is exactly the two measured stretches drawn apart.
    CurveReduction::Drawing left, right;
    CurveReduction::reduceOverX (curve.data(), 1000, {}, width, height, left);
    CurveReduction::reduceOverX (curve.data() + 2 * 2000, 1000, {}, width, height, right);
    std::vector<float> both (left.line);
    both.insert (both.end(), right.line.begin(), right.line.end());
    EXPECT_EQ (reduced.line, both);

    // Without a gap it is the plain reduction.
    CurveReduction::Drawing plain, viaGaps;
    CurveReduction::reduceOverX (curve.data(), 1000, {}, width, height, plain);
    CurveReduction::reduceOverXWithGaps (curve.data(), 1000, {}, width, height, viaGaps);
    EXPECT_EQ (plain.line, viaGaps.line);
    EXPECT_EQ (plain.bands, viaGaps.bands);
}
