#pragma once

#include "editor/GraphGeometry.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <mutex>

namespace Tavo
{
class TavoAudioProcessor;

/** The display in the middle of the editor: where every track stands in phase
    against this one, with fading trails as they move and a ring around this
    track's dot while it is the reference (the phase view), or how coherent
    this track is with its group per band (the frequency view), with a
    caption while the analysis lags or is overloaded.

    It draws with OpenGL on the framework's render thread, about 30 frames a
    second; where no context can be had (no GLX, a remote session, or
    TAVO_SOFTWARE_GRAPH=1) it draws the same picture with the framework's
    software renderer on the message thread, about 15 frames a second. What
    a frame shows is computed by GraphGeometry either way.

    It reads the analysis through the display buffer's render-thread reader
    and the processor's lock-free values, never the model. */
class TavoGraph : public juce::Component, private juce::OpenGLRenderer, private juce::Timer
{
public:
    enum class Renderer
    {
        automatic, // OpenGL where this process can have it
        software
    };

    explicit TavoGraph (TavoAudioProcessor& processor, Renderer renderer = Renderer::automatic);
    ~TavoGraph() override;

    /** The editor's finished background, whose art frames the display. Set
        before the graph is first shown. Message thread. */
    void setBackdrop (const juce::Image& editorBackground);

    bool drawsWithOpenGL() const { return openGL; }

    /** Rings this track's dot while it is the reference. Any thread. */
    void showReference (bool isReference) { ownReference.store (isReference); }

    /** Asks for a copy of the next frame drawn; `takeCapture` hands it over
        once drawn. For tests and the picture tool. Message thread. */
    void requestCapture();
    bool takeCapture (juce::Image& frame);

    /** Frames drawn so far, and how long the last one took, finished on the
        GPU when timing is on (for benchmarks). Any thread. */
    int getFramesDrawn() const { return framesDrawn.load(); }
    double getLastFrameMilliseconds() const { return lastFrameMilliseconds.load(); }
    void setTimingFrames (bool shouldTime) { timingFrames.store (shouldTime); }

    /** Computes and draws one frame of the software renderer now. */
    void renderSoftwareFrame();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void newOpenGLContextCreated() override;
    void sizeTrails (int surfaceWidth, int surfaceHeight); // render thread
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void timerCallback() override;

    GraphGeometry::Inputs gatherInputs (const AnalysisDisplay& display) const;
    void drawSoftwareFrame (const GraphFrame& frame);
    void deliverCapture (juce::Image frame);

    TavoAudioProcessor& processor;
    const bool openGL;
    const int enabledIndex, groupIndex;
    juce::Image backdrop;
    std::atomic<int> width{ 0 }, height{ 0 }; // the component's, for the render thread
    std::atomic<bool> ownReference{ false };

    // Render thread (or the message thread in the software renderer)
    GraphGeometry geometry;
    std::vector<std::uint32_t> trailIndices; // render thread; room for every peer's eight segments
    juce::OpenGLContext context;
    juce::OpenGLTexture backdropTexture, dotTexture, ringTexture, trailTexture, syncErrorTexture, engineErrorTexture,
        phaseOverlayTexture, freqOverlayTexture;
    juce::Rectangle<int> phaseOverlayPart; // where the overlay's visible part lies
    juce::Point<int> trailSurface;         // the surface size the trail texture was made for
    bool backdropAddsLight = false;
    juce::Image softwareTrails, softwareFrame, softwareDot, softwareRing, softwareCaptions[2];

    std::mutex overlayMutex; // guards overlays: drawn by the message thread, uploaded by the render thread
    juce::Image overlays[2]; // the phase view's cross and labels, the frequency view's scales

    std::atomic<int> framesDrawn{ 0 };
    std::atomic<double> lastFrameMilliseconds{ 0.0 };
    std::atomic<bool> timingFrames{ false };
    std::atomic<bool> captureRequested{ false };
    std::mutex captureMutex; // guards capturedFrame and hasCapture between the two threads
    juce::Image capturedFrame;
    bool hasCapture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoGraph)
};
} // namespace Tavo
