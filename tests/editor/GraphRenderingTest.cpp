#include "EditorFixture.h"
#include "editor/OpenGLProbe.h"
#include "editor/TrackColour.h"

#include <cmath>
#include <complex>

namespace Tavo
{
namespace
{
    struct GraphRendering : Testing::EditorFixture
    {
        void SetUp() override
        {
            // This test publishes the analysis itself: no master thread may
            // write the same display.
            TavoMaster::getInstance().setAutomaticThread (false);
        }

        void TearDown() override
        {
            EditorFixture::TearDown();
            TavoMaster::getInstance().setAutomaticThread (true); // as the next test in this process expects
        }

        /** An editor on the desktop, where its graph gets a context. */
        MainView& openOnDesktop (TavoAudioProcessor& processor)
        {
            auto& editor = openEditor (processor);
            editor.addToDesktop (0);
            editor.setVisible (true);
            return editor;
        }

        /** Own track in phase, and an inverted peer of another instance. */
        void publishPeers (TavoAudioProcessor& processor, float bandCoherence = 0.9f)
        {
            AnalysisDisplay display;
            display.peerCount = 2;
            display.peers[0].alignedCorrelation = { 1.0f, 0.0f };
            display.peers[1].alignedCorrelation = { -1.0f, 0.0f };
            display.peerInstance[0] = processor.link().getInstanceNumber();
            display.peerInstance[1] = processor.link().getInstanceNumber() + 1;
            display.lastResultTime = juce::Time::currentTimeMillis();
            for (auto& band : display.bands)
            {
                band.coherence = bandCoherence;
                band.ownLevel = 1.0f;
            }
            processor.link().displayForEditor.publish (display);
        }

        /** The next frame the graph draws, with the message loop running. */
        static juce::Image nextFrame (TavoGraph& graph)
        {
            graph.requestCapture();
            juce::Image frame;
            for (int waited = 0; waited < 5000 && !graph.takeCapture (frame); waited += 10)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            return frame;
        }

        /** The brightest pixel near (x, y), within `radius`. */
        static juce::Colour brightestNear (const juce::Image& image, int x, int y, int radius = 4)
        {
            juce::Colour best;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                {
                    const auto c = image.getPixelAt (x + dx, y + dy);
                    if (c.getBrightness() > best.getBrightness())
                        best = c;
                }
            return best;
        }

        static void expectHue (juce::Colour seen, juce::Colour expected)
        {
            EXPECT_GT (seen.getBrightness(), 0.5f) << seen.toString();
            const auto difference = std::abs (seen.getHue() - expected.getHue());
            EXPECT_LT (std::min (difference, 1.0f - difference), 0.06f)
                << seen.toString() << " against " << expected.toString();
        }

        /** Where a point of the disc lands on the graph, in pixels. */
        static juce::Point<int> pixelOf (float x, float y, int width = 419, int height = 267)
        {
            return { int ((x + 1.0f) * 0.5f * float (width)), int ((1.0f - y) * 0.5f * float (height)) };
        }
    };
} // namespace

TEST_F (GraphRendering, OpenGLDrawsTheOwnTrackAtTheTopAndAnInvertedPeerAtTheBottom)
{
    if (!canUseOpenGL())
        GTEST_SKIP() << "no OpenGL on this display (run the tests under xvfb-run)";

    auto& processor = addProcessor();
    auto& editor = openOnDesktop (processor);
    ASSERT_TRUE (editor.graph.drawsWithOpenGL());

    // Results count as current for a second: publish right before the frame
    // (the first frame may wait for a slow context).
    nextFrame (editor.graph);
    publishPeers (processor);
    const auto frame = nextFrame (editor.graph);
    ASSERT_TRUE (frame.isValid());
    ASSERT_EQ (frame.getWidth(), 419);

    const auto top = pixelOf (0.0f, 0.9f), bottom = pixelOf (0.0f, -0.9f);
    expectHue (brightestNear (frame, top.x, top.y), trackColour (processor.link().getInstanceNumber()));
    expectHue (brightestNear (frame, bottom.x, bottom.y), trackColour (processor.link().getInstanceNumber() + 1));
    EXPECT_LT (brightestNear (frame, 100, 200).getBrightness(), 0.2f) << "dark away from the dots";

    // The frequency view: bars of coherence 0.9 reach row (0.5 - 0.4 * 0.9) h.
    editor.viewFreqButton.triggerClick();
    deliverMessages();
    publishPeers (processor);
    const auto bands = nextFrame (editor.graph);
    const auto barRow = int ((0.5f - 0.4f * 0.9f) * 267.0f) + 3;
    const auto firstBand = pixelOf ((2.0f) * (2.0f / 29.5f) - 1.0f, 0.0f).x;
    EXPECT_GT (bands.getPixelAt (firstBand, barRow).getBrightness(), 0.3f);
    EXPECT_LT (bands.getPixelAt (firstBand, barRow - 10).getBrightness(), 0.3f) << "nothing above the bar";

    editor.removeFromDesktop();
}

// The own track, in phase, stands at the top of the disc; while it is the
// reference an orange ring circles its dot, clear of the dot itself.
TEST_F (GraphRendering, TheReferencesDotIsRingedInOrangeByEitherRenderer)
{
    auto& processor = addProcessor();
    const auto top = pixelOf (0.0f, 0.9f);
    const auto ringAt = [&] (const juce::Image& frame) { return brightestNear (frame, top.x + 6, top.y, 1); };
    const auto expectRing = [&] (const juce::Image& frame, bool ringed)
    {
        ASSERT_TRUE (frame.isValid());
        if (ringed)
            expectHue (ringAt (frame), juce::Colour (0xffeb9a3c));
        else
            EXPECT_LT (ringAt (frame).getBrightness(), 0.2f) << "dark beside an unringed dot";
    };

    {
        SCOPED_TRACE ("software");
        TavoGraph graph (processor, TavoGraph::Renderer::software);
        graph.setBounds (0, 0, 419, 267);

        for (const auto ringed : { false, true })
        {
            graph.showReference (ringed);
            publishPeers (processor);
            graph.requestCapture();
            graph.renderSoftwareFrame();
            juce::Image frame;
            ASSERT_TRUE (graph.takeCapture (frame));
            expectRing (frame, ringed);
        }
    }

    if (!canUseOpenGL())
        GTEST_SKIP() << "no OpenGL on this display";

    // Through the editor: the switch's state reaches the graph at the next tick.
    SCOPED_TRACE ("OpenGL");
    auto& editor = openOnDesktop (processor);
    ASSERT_TRUE (editor.graph.drawsWithOpenGL());
    nextFrame (editor.graph);

    for (const auto ringed : { false, true })
    {
        processor.setReference (ringed);
        editor.refresh();
        publishPeers (processor);
        expectRing (nextFrame (editor.graph), ringed);
    }

    editor.removeFromDesktop();
}

// A track that moves a quarter turn leaves its trail along the arc, and the
// trail stays, fading, in the frames that follow.
// At the display's scale and under a scale the host gives the editor (its
// window scales it, as the plug-in formats do): the surface is larger than
// the graph, and the trails must persist on all of it.
TEST_F (GraphRendering, ATrailPersistsAlongTheArcItWasDrawnOn)
{
    if (!canUseOpenGL())
        GTEST_SKIP() << "no OpenGL on this display";

    for (const auto hostScale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (hostScale);
        auto& processor = addProcessor();
        auto& editor = openEditor (processor);
        juce::Component window;
        window.setSize (int (float (editor.getWidth()) * hostScale), int (float (editor.getHeight()) * hostScale));
        window.addAndMakeVisible (editor);
        editor.setTransform (juce::AffineTransform::scale (hostScale));
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (editor.graph.drawsWithOpenGL());

        const auto publishOwn = [&] (std::complex<float> value)
        {
            AnalysisDisplay display;
            display.peerCount = 1;
            display.peers[0].alignedCorrelation = value;
            display.peerInstance[0] = processor.link().getInstanceNumber();
            display.lastResultTime = juce::Time::currentTimeMillis();
            processor.link().displayForEditor.publish (display);
        };

        nextFrame (editor.graph);
        publishOwn ({ 1.0f, 0.0f });
        const auto before = nextFrame (editor.graph);
        publishOwn ({ 0.0f, 1.0f });
        const auto drawn = nextFrame (editor.graph);
        publishOwn ({ 0.0f, 1.0f });
        nextFrame (editor.graph);
        const auto later = nextFrame (editor.graph);
        EXPECT_NEAR (drawn.getWidth(), 419.0f * hostScale, 1.0f) << "the frame covers the scaled surface";

        // From the top of the disc to its right edge: the arc's middle lies at
        // 45 degrees, in the disc's 90 % of the height and the matching width.
        const auto discWidth = 0.9f * 267.0f / 419.0f;
        const auto middle =
            pixelOf (discWidth * std::sqrt (0.5f), 0.9f * std::sqrt (0.5f), drawn.getWidth(), drawn.getHeight());
        const auto radius = int (3.0f * hostScale);
        const auto baseline = brightestNear (before, middle.x, middle.y, radius).getBrightness();
        EXPECT_GT (brightestNear (drawn, middle.x, middle.y, radius).getBrightness(), baseline + 0.1f);
        EXPECT_GT (brightestNear (later, middle.x, middle.y, radius).getBrightness(), baseline + 0.05f)
            << "kept, faded, in later frames";

        window.removeFromDesktop();
        window.removeChildComponent (&editor);
        editor.setTransform ({});
    }
}

TEST_F (GraphRendering, TheContextClosesAndOpensTwentyTimes)
{
    if (!canUseOpenGL())
        GTEST_SKIP() << "no OpenGL on this display";

    auto& processor = addProcessor();
    auto& editor = openOnDesktop (processor);

    for (int round = 0; round < 20; ++round)
    {
        publishPeers (processor);
        ASSERT_TRUE (nextFrame (editor.graph).isValid()) << round;
        editor.graph.setVisible (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        editor.graph.setVisible (true);
    }

    editor.removeFromDesktop();
}

TEST_F (GraphRendering, WithoutOpenGLTheSoftwareRendererPutsTheDotsInTheSamePlaces)
{
    auto& processor = addProcessor();
    TavoGraph graph (processor, TavoGraph::Renderer::software);
    graph.setBounds (0, 0, 419, 267);
    ASSERT_FALSE (graph.drawsWithOpenGL());
    publishPeers (processor);

    graph.renderSoftwareFrame();
    graph.requestCapture();
    graph.renderSoftwareFrame();
    juce::Image frame;
    ASSERT_TRUE (graph.takeCapture (frame));

    const auto top = pixelOf (0.0f, 0.9f), bottom = pixelOf (0.0f, -0.9f);
    expectHue (brightestNear (frame, top.x, top.y), trackColour (processor.link().getInstanceNumber()));
    expectHue (brightestNear (frame, bottom.x, bottom.y), trackColour (processor.link().getInstanceNumber() + 1));

    // And the component shows it.
    const auto shown = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    expectHue (brightestNear (shown, top.x, top.y), trackColour (processor.link().getInstanceNumber()));
}
} // namespace Tavo
