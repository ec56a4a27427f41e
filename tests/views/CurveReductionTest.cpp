// The graph's vertex reduction: the reduced line and the full one, both rendered into
// images, light the same pixels to within one pixel, with far fewer vertices.
#include "views/CurveReduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr int width = 900, height = 600;

// Vertices in zoomed normalised coordinates, drawn as a one-pixel polyline.
juce::Image render (const std::vector<float>& vertices)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    juce::Path path;
    for (size_t p = 0; p + 1 < vertices.size(); p += 2)
    {
        const float x = (vertices[p] + 1.0f) * 0.5f * (float) width;
        const float y = (1.0f - vertices[p + 1]) * 0.5f * (float) height;
        if (p == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    g.setColour (juce::Colours::white);
    // GL draws each segment on its own: no mitred spikes at the sharp turns.
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::beveled));
    return image;
}

// Pixels of a that are clearly lit and have no lit pixel of b within one pixel.
int unmatchedPixels (const juce::Image& a, const juce::Image& b)
{
    int unmatched = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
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
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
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
};
} // namespace

TEST (CurveReduction, OverXLightsThePixelsOfTheFullCurveWithAFewVerticesPerColumn)
{
    for (const auto& c : overXCases)
        for (const auto& [zoomName, t] : { std::pair { "unzoomed", unzoomed }, std::pair { "zoomed in", zoomedIn },
                                           std::pair { "zoomed out", zoomedOut } })
        {
            SCOPED_TRACE (std::string (c.name) + ", " + zoomName);
            const auto curve = curveOverX (65536, c.y);
            std::vector<float> reduced;
            CurveReduction::reduceOverX (curve.data(), curve.size() / 2, t, width, height, reduced);

            // Four per column on screen, and the merged columns far outside it.
            EXPECT_LE (reduced.size() / 2, (size_t) (4 * (width + 6)));
            const auto full = render (transformed (curve, t));
            const auto drawn = render (reduced);
            ASSERT_GT (litPixels (full), 0);
            EXPECT_EQ (unmatchedPixels (full, drawn), 0);
            EXPECT_EQ (unmatchedPixels (drawn, full), 0);
        }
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
    std::vector<float> reduced;
    CurveReduction::reduceOverX (curve.data(), curve.size() / 2, unzoomed, width, height, reduced);
    EXPECT_LT (reduced.size(), curve.size());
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
            std::vector<float> reduced;
            CurveReduction::reduceParametric (curve.data(), curve.size() / 2, t, width, height, reduced);

            const auto full = transformed (curve, t);
            if (zoom == &unzoomed)
            {
                EXPECT_LE (reduced.size() / 2, c.maxVertices);
            }
            EXPECT_EQ (reduced[reduced.size() - 1], full[full.size() - 1]); // the last point stays
            EXPECT_EQ (unmatchedPixels (render (full), render (reduced)), 0);
            EXPECT_EQ (unmatchedPixels (render (reduced), render (full)), 0);
        }
}

TEST (CurveReduction, EmptyAndSinglePointCurves)
{
    std::vector<float> out;
    CurveReduction::reduceOverX (nullptr, 0, unzoomed, width, height, out);
    CurveReduction::reduceParametric (nullptr, 0, unzoomed, width, height, out);
    EXPECT_TRUE (out.empty());

    const float one[] = { 0.25f, -0.5f };
    CurveReduction::reduceOverX (one, 1, unzoomed, width, height, out);
    EXPECT_EQ (out, (std::vector<float> { 0.25f, -0.5f }));
    out.clear();
    CurveReduction::reduceParametric (one, 1, zoomedIn, width, height, out);
    EXPECT_EQ (out.size(), 2u);
}
