/*
 * Turns the latest analysis into pictures of the phase or frequency view. A timer sets the pace:
 * each tick either wakes the OpenGL render thread or draws in software at once, and both paths
 * pass fresh inputs through the shared geometry object and draw the frame it returns. Trails and
 * captions are kept from one frame to the next, while dots, bars and overlays are drawn anew over
 * them. Size, flags and counters cross the threads as atomics; overlays and captured frames have a
 * mutex each. The backdrop has to be set before the context is created, because it is uploaded
 * there.
 */
#include "editor/TavoGraph.h"

#include "editor/EditorArt.h"
#include "editor/GraphImages.h"
#include "editor/OpenGLProbe.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
namespace
{
    using namespace juce::gl;
    using Vertex = GraphFrame::Vertex;

    // The trails fade by a fixed step per frame, not per second, so these rates also set how long
    // they last. A full component of 255 losing 3 a frame is gone after 85 frames: about 2.8
    // seconds at 30 and 5.7 at 15.
    constexpr int openGLFramesPerSecond = 30, softwareFramesPerSecond = 15;
    const juce::Rectangle<int> boundsInEditor{ 167, 71, 419, 267 };

    /** Draws a texture with one texel per surface pixel, its top-left corner
        at the viewport's top-left corner moved by `offset` pixels. */
    void drawAtPixelScale (juce::OpenGLTexture& texture, float surfaceWidth, float surfaceHeight,
                           juce::Point<int> offset = {})
    {
        // Pixels counted from the top left become clip coordinates from -1 to 1 with y upwards. On
        // a surface 838 wide, an offset of 419 gives left = 0, and a texture 419 wide then ends at
        // right = 1.
        const auto left = 2.0f * float (offset.x) / surfaceWidth - 1.0f;
        const auto top = 1.0f - 2.0f * float (offset.y) / surfaceHeight;
        const auto right = left + 2.0f * float (texture.getWidth()) / surfaceWidth;
        const auto bottom = top - 2.0f * float (texture.getHeight()) / surfaceHeight;

        glEnable (GL_TEXTURE_2D);
        texture.bind();
        glColor4f (1.0f, 1.0f, 1.0f, 1.0f);
        // Texture row 0 goes to the bottom edge, because the framework flips an image when it
        // loads it into a texture.
        glBegin (GL_QUADS);
        glTexCoord2f (0.0f, 0.0f);
        glVertex2f (left, bottom);
        glTexCoord2f (1.0f, 0.0f);
        glVertex2f (right, bottom);
        glTexCoord2f (1.0f, 1.0f);
        glVertex2f (right, top);
        glTexCoord2f (0.0f, 1.0f);
        glVertex2f (left, top);
        glEnd();
        texture.unbind();
        glDisable (GL_TEXTURE_2D);
    }

    /** The smallest rectangle that holds every pixel of the image with any alpha. */
    juce::Rectangle<int> visiblePart (const juce::Image& image)
    {
        // Stays empty for a fully transparent image, which the caller has to handle. Visible
        // pixels at (3, 5) and (10, 2) give x 3, y 2, width 8, height 4.
        juce::Rectangle<int> part;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    part = part.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : part.getUnion ({ x, y, 1, 1 });
        return part;
    }

    bool addsLight (const juce::Image& image)
    {
        // The mask leaves alpha out, so opaque black counts as no light. The scan ends at the
        // first pixel with any colour.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if ((image.getPixelAt (x, y).getARGB() & 0x00ffffffu) != 0)
                    return true;
        return false;
    }

    /** Points the vertex and colour arrays at `vertices` around one draw call. */
    template <typename Draw>
    void withVertexArrays (const std::vector<Vertex>& vertices, Draw&& draw)
    {
        // Taking front() of an empty vector is undefined, so this test has to come before the
        // pointers are set.
        if (vertices.empty())
            return;

        glEnableClientState (GL_VERTEX_ARRAY);
        glEnableClientState (GL_COLOR_ARRAY);
        // Position and colour are interleaved in one struct, hence the stride of a whole Vertex.
        // This relies on y following x, and on green, blue and alpha following red, as adjacent
        // floats. The pointers refer to the vector's own memory, which must not change until the
        // draw call returns.
        glVertexPointer (2, GL_FLOAT, sizeof (Vertex), &vertices.front().x);
        glColorPointer (4, GL_FLOAT, sizeof (Vertex), &vertices.front().red);
        draw();
        glDisableClientState (GL_COLOR_ARRAY);
        glDisableClientState (GL_VERTEX_ARRAY);
    }

    /** One call for a whole batch of vertices. */
    void drawVertices (GLenum mode, const std::vector<Vertex>& vertices)
    {
        withVertexArrays (vertices, [&] { glDrawArrays (mode, 0, GLsizei (vertices.size())); });
    }

    /** The trails as line segments between the points that `indices` pair. */
    void drawTrails (const std::vector<Vertex>& points, const std::vector<std::uint32_t>& indices)
    {
        withVertexArrays (points, [&]
                          { glDrawElements (GL_LINES, GLsizei (indices.size()), GL_UNSIGNED_INT, indices.data()); });
    }

    juce::Colour colourOf (const Vertex& v)
    {
        return juce::Colour::fromFloatRGBA (v.red, v.green, v.blue, v.alpha);
    }
} // namespace

TavoGraph::TavoGraph (TavoAudioProcessor& owner, Renderer renderer)
    : processor (owner)
    , openGL (renderer == Renderer::automatic && canUseOpenGL())
    , enabledIndex (owner.getParamTable().indexOf (ParamSlot::isEnabled))
    , groupIndex (owner.getParamTable().indexOf (ParamSlot::group))
{
    setOpaque (true);
    // The worst case is two indices for each segment, with one segment fewer than points in a
    // trail. Reserving it here spares the render thread from growing the vector.
    trailIndices.reserve (size_t (AnalysisDisplay::maxPeers * 2 * (GraphFrame::pointsPerTrail - 1)));

    // Needed in both modes, since the OpenGL path uploads these same images as textures. They have
    // to exist before attachTo, after which the render thread may ask for them.
    softwareDot = GraphImages::dot();
    softwareRing = GraphImages::ring();
    softwareCaptions[0] = GraphImages::caption (loadEditorImage ("syncErrorImage"));
    softwareCaptions[1] = GraphImages::caption (loadEditorImage ("engineErrorImage"));

    if (openGL)
    {
        // A pure renderer: no component painting, so the render thread never
        // waits for the message thread; frames come from our own timer.
        context.setRenderer (this);
        // The renderer and the painting mode have to be set while the context is still detached,
        // so attachTo comes last.
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (false);
        context.attachTo (*this);
    }

    startTimerHz (openGL ? openGLFramesPerSecond : softwareFramesPerSecond);
}

TavoGraph::~TavoGraph()
{
    // No tick may ask for another frame during teardown. Detaching then ends the rendering and
    // runs openGLContextClosing while the textures and the geometry still exist; leaving it to the
    // member destructors would be too late for those callbacks.
    stopTimer();

    if (openGL)
        context.detach();
}

void TavoGraph::setBackdrop (const juce::Image& editorBackground)
{
    // The image shares its pixels with the caller's. It is read when a context is created, so a
    // later change shows with the next context; the software renderer does not draw it.
    backdrop = editorBackground;
}

void TavoGraph::resized()
{
    width.store (getWidth());
    height.store (getHeight());

    // Text is drawn here, on the message thread: the framework's glyph cache
    // is not for two threads at once. The render thread only uploads.
    const std::lock_guard<std::mutex> lock (overlayMutex);
    // Index 0 is the phase view's overlay and index 1 the frequency view's, in both renderers. The
    // images are replaced, not drawn into, so a handle the render thread has already copied keeps
    // its pixels.
    overlays[0] = GraphImages::phaseOverlay (getWidth(), getHeight());
    overlays[1] = GraphImages::frequencyOverlay (getWidth(), getHeight());
}

void TavoGraph::visibilityChanged()
{
    // With OpenGL the geometry belongs to the render thread, so it is reset in
    // newOpenGLContextCreated and not from here.
    if (isVisible() && !openGL)
        geometry.contextCreated(); // a hidden software graph starts again as a new context would
}

void TavoGraph::timerCallback()
{
    // A hidden graph costs nothing, but a pending capture still lets the tick through.
    if (!isShowing() && !captureRequested.load())
        return;

    if (openGL)
        context.triggerRepaint();
    else
        renderSoftwareFrame();
}

GraphGeometry::Inputs TavoGraph::gatherInputs (const AnalysisDisplay& display) const
{
    auto& master = TavoMaster::getInstance();
    GraphGeometry::Inputs inputs;
    // Only the address is passed on, so the display has to stay valid until nextFrame returns.
    inputs.display = &display;
    inputs.status = master.getStatus();
    inputs.editorsOpen = master.getEditorsOpen();
    inputs.frequencyView = processor.link().showsFrequencyView();
    inputs.groupView = processor.link().showsGroupView();
    inputs.ownGroup = static_cast<int> (processor.getParameterValue (groupIndex));
    inputs.ownInstance = processor.link().getInstanceNumber();
    inputs.ownReference = ownReference.load();
    // Any value other than exactly 0 counts as on, so 0.5 does too.
    inputs.showAligned = !(processor.getParameterValue (enabledIndex) == 0.0f);
    inputs.nowMs = juce::Time::currentTimeMillis();
    inputs.width = float (width.load());
    inputs.height = float (height.load());
    return inputs;
}

//==============================================================================
void TavoGraph::requestCapture()
{
    const std::lock_guard<std::mutex> lock (captureMutex);
    // Drops a frame that was delivered but never fetched, so takeCapture returns false until the
    // next delivery.
    hasCapture = false;
    captureRequested.store (true);
}

bool TavoGraph::takeCapture (juce::Image& frame)
{
    const std::lock_guard<std::mutex> lock (captureMutex);

    // The caller's image is left untouched when there is nothing to take. A delivered frame is
    // handed out once.
    if (!hasCapture)
        return false;

    frame = capturedFrame;
    hasCapture = false;
    return true;
}

void TavoGraph::deliverCapture (juce::Image frame)
{
    const std::lock_guard<std::mutex> lock (captureMutex);
    capturedFrame = std::move (frame);
    hasCapture = true;
    // Cleared on delivery and not when the frame begins, so timerCallback keeps asking for frames
    // until one has arrived.
    captureRequested.store (false);
}

//==============================================================================
void TavoGraph::newOpenGLContextCreated()
{
    const auto w = width.load(), h = height.load();
    const auto scale = context.getRenderingScale();

    auto part = backdrop.isValid() ? backdrop.getClippedImage (boundsInEditor) : juce::Image();
    // Textures belong to one context, so each new context loads them all again from the images
    // kept in memory. A transparent pixel stands in for a missing image, so that loadImage gets a
    // valid one.
    backdropTexture.loadImage (part.isValid() ? part : juce::Image (juce::Image::ARGB, 1, 1, true));
    backdropAddsLight = part.isValid() && addsLight (part); // added to the frame: black adds nothing
    dotTexture.loadImage (softwareDot);
    ringTexture.loadImage (softwareRing);
    syncErrorTexture.loadImage (softwareCaptions[0]);
    engineErrorTexture.loadImage (softwareCaptions[1]);
    juce::Image phaseOverlay, frequencyOverlay;
    {
        // Held just long enough to copy two image handles. The pixel scan and the uploads below
        // run without the lock, so resized does not wait for them.
        const std::lock_guard<std::mutex> lock (overlayMutex);
        phaseOverlay = overlays[0];
        frequencyOverlay = overlays[1];
    }

    // Only the overlay's visible part: most of it is transparent.
    phaseOverlayPart = phaseOverlay.isValid() ? visiblePart (phaseOverlay) : juce::Rectangle<int>();
    phaseOverlayTexture.loadImage (phaseOverlayPart.isEmpty() ? juce::Image (juce::Image::ARGB, 1, 1, true)
                                                              : phaseOverlay.getClippedImage (phaseOverlayPart));
    freqOverlayTexture.loadImage (frequencyOverlay.isValid() ? frequencyOverlay
                                                             : juce::Image (juce::Image::ARGB, 1, 1, true));
    // A first estimate: 419 by 267 at scale 1.5 gives 628 by 400. renderOpenGL compares it with
    // the real viewport and makes the texture again if they differ.
    sizeTrails (juce::jmax (1, int (w * scale)), juce::jmax (1, int (h * scale)));
    geometry.contextCreated();
}

void TavoGraph::sizeTrails (int surfaceWidth, int surfaceHeight)
{
    trailTexture.loadImage (juce::Image (juce::Image::ARGB, surfaceWidth, surfaceHeight, true));
    // Records the size asked for, not the texture's own, which can be larger where sizes are
    // rounded up to powers of two. Comparing with the latter would then rebuild the texture, and
    // lose the trails, on each frame.
    trailSurface = { surfaceWidth, surfaceHeight };
}

void TavoGraph::openGLContextClosing()
{
    // Textures have to be released while their context is still active. A texture added to the
    // class has to be added to this list too.
    for (auto* texture : { &backdropTexture, &dotTexture, &ringTexture, &trailTexture, &syncErrorTexture,
                           &engineErrorTexture, &phaseOverlayTexture, &freqOverlayTexture })
        texture->release();
}

void TavoGraph::renderOpenGL()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto captureThisFrame = captureRequested.load(); // only a frame begun after the request
    const auto& display =
        processor.link().displayForEditor.read (TwoReaderBuffer<AnalysisDisplay>::Reader::renderThread);
    const auto& frame = geometry.nextFrame (gatherInputs (display));

    // The surface is the viewport the context has just set: the display's
    // scale times any scale the host gives the editor. The context's
    // rendering scale leaves the host's out, and is not yet known when the
    // context is created.
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const auto w = float (juce::jmax (1, width.load())), h = float (juce::jmax (1, height.load()));
    const auto surfaceWidth = float (juce::jmax (1, int (viewport[2]))),
               surfaceHeight = float (juce::jmax (1, int (viewport[3])));
    // Surface pixels per component unit: 838 pixels for a width of 419 give 2. The inset below is
    // the whole part of what exceeds 1, so 0 at scale 1.5 and 1 at scale 2.
    const auto scale = surfaceWidth / w;
    const auto overlayInset = float (int (scale - 1.0f));

    // Trails persist in a texture of the surface's size.
    if (trailSurface != juce::Point<int> (int (surfaceWidth), int (surfaceHeight)))
        sizeTrails (int (surfaceWidth), int (surfaceHeight));

    glViewport (0, 0, int (surfaceWidth), int (surfaceHeight));
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity();

    // Saves the enable flags and the blend and clear settings until glPopAttrib, so no path may
    // return in between. The texture environment is not covered and has to be put back by hand.
    glPushAttrib (GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    glEnable (GL_BLEND);

    // Only the disc (where the trails are) and the caption's corner persist
    // from frame to frame: the passes that fade and keep them stay there.
    const juce::Rectangle<int> persistent[] = {
        juce::Rectangle<float> (surfaceWidth * (1.0f - frame.discWidth) * 0.5f,
                                surfaceHeight * (1.0f - frame.discHeight) * 0.5f, surfaceWidth * frame.discWidth,
                                surfaceHeight * frame.discHeight)
            .getSmallestIntegerContainer()
            .expanded (2)
            .getIntersection ({ 0, 0, int (surfaceWidth), int (surfaceHeight) }),
        juce::Rectangle<int> (int (surfaceWidth - float (GraphImages::captionWidth) * scale) - 1,
                              int (surfaceHeight - float (GraphImages::captionHeight) * scale) - 1,
                              int (float (GraphImages::captionWidth) * scale) + 1,
                              int (float (GraphImages::captionHeight) * scale) + 1)
            .getIntersection ({ 0, 0, int (surfaceWidth), int (surfaceHeight) })
    };

    // The persistence: the last frame's trails, every component 3/255
    // darker, subtracted as the texture is drawn (one pass, not two).
    if (frame.fadesTrails)
    {
        // Subtraction stops at 0, so 200 becomes 197 and 2 becomes 0. Scaling by a factor could
        // leave faint remains that rounding never lets reach black.
        const GLfloat fade[] = { 3.0f / 255.0f, 3.0f / 255.0f, 3.0f / 255.0f, 3.0f / 255.0f };
        glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi (GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_SUBTRACT);
        glTexEnvi (GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_SUBTRACT);
        glTexEnvi (GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        glTexEnvi (GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
        glTexEnvi (GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
        glTexEnvi (GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
        glTexEnvfv (GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, fade);
        // Overwrites instead of blending, so where the two parts overlap, drawing twice gives the
        // same result as drawing once.
        glBlendFunc (GL_ONE, GL_ZERO);
        glEnable (GL_SCISSOR_TEST);

        for (const auto& part : persistent)
        {
            glScissor (part.getX(), part.getY(), part.getWidth(), part.getHeight());
            drawAtPixelScale (trailTexture, surfaceWidth, surfaceHeight);
        }

        glDisable (GL_SCISSOR_TEST);

        // The textured passes below need the texture multiplied by the current colour, and
        // glPopAttrib would not restore this.
        glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }

    if (frame.caption != GraphFrame::Caption::none)
    {
        auto& caption = frame.caption == GraphFrame::Caption::overloaded ? engineErrorTexture : syncErrorTexture;
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable (GL_TEXTURE_2D);
        caption.bind();
        // The caption is drawn before the copy into the trail texture, so its faint alpha builds
        // up over frames. An opaque white pixel on black goes 30, 54 and so on, and levels off
        // near 232, where the fade balances it. Once the caption ends, it fades out like a trail.
        glColor4ub (255, 255, 255, 30);
        const auto left = 1.0f - float (GraphImages::captionWidth) * 2.0f / w,
                   bottom = 1.0f - float (GraphImages::captionHeight) * 2.0f / h;
        glBegin (GL_QUADS);
        glTexCoord2f (0.0f, 0.0f);
        glVertex2f (left, bottom);
        glTexCoord2f (1.0f, 0.0f);
        glVertex2f (1.0f, bottom);
        glTexCoord2f (1.0f, 1.0f);
        glVertex2f (1.0f, 1.0f);
        glTexCoord2f (0.0f, 1.0f);
        glVertex2f (left, 1.0f);
        glEnd();
        caption.unbind();
        glDisable (GL_TEXTURE_2D);
    }

    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Trails that look straight to within a third of a pixel are drawn as
    // one line each.
    trailSegments (frame.trailPoints, surfaceWidth * 0.5f, surfaceHeight * 0.5f, 1.0f / 3.0f, trailIndices);
    // A straight trail of nine points needs 2 indices here instead of 16.
    drawTrails (frame.trailPoints, trailIndices);

    // Everything so far becomes the next frame's persistence.
    trailTexture.bind();
    // The picture sits at the top of the texture, which can be taller than the surface. With 1024
    // rows for a surface of 534, surface row 0 goes to texture row 490 and row 533 to 1023. The
    // copy has to come before the dots, bars and overlays, or they would leave trails as well.
    for (const auto& part : persistent)
        glCopyTexSubImage2D (GL_TEXTURE_2D, 0, part.getX(),
                             trailTexture.getHeight() - int (surfaceHeight) + part.getY(), part.getX(), part.getY(),
                             part.getWidth(), part.getHeight());
    trailTexture.unbind();

    if (frame.recent && frame.frequencyView)
    {
        drawAtPixelScale (freqOverlayTexture, w, h);
        // The result is the bar minus what is already there, so the scale shows as dark lines
        // inside the bars. A bar component of 200 at full alpha gives 200 over black and 140 over
        // a line of 60. The equation has to return to adding before the next pass.
        glBlendEquation (GL_FUNC_SUBTRACT);
        glBlendFunc (GL_SRC_ALPHA, GL_ONE);
        drawVertices (GL_QUADS, frame.barQuads);
        glBlendEquation (GL_FUNC_ADD);
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        drawVertices (GL_QUADS, frame.veilQuads);
    }
    else if (frame.recent)
    {
        // Each dot one point sprite of the dot texture: a quarter of the
        // vertices of quads, and no triangles to set up.
        glBlendFunc (GL_SRC_ALPHA, GL_ONE);
        glEnable (GL_TEXTURE_2D);
        glEnable (GL_POINT_SPRITE);
        glTexEnvi (GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
        // The width is half a dot in clip units, and the surface spans two of them, so the product
        // is the whole diameter in pixels: 0.05 on 838 gives 41.9. Sprites are square, so the
        // dot's height is not needed here.
        glPointSize (frame.dotWidth * surfaceWidth);
        dotTexture.bind();
        drawVertices (GL_POINTS, frame.dots);
        dotTexture.unbind();

        if (!frame.rings.empty())
        {
            glPointSize (frame.ringWidth * surfaceWidth);
            ringTexture.bind();
            drawVertices (GL_POINTS, frame.rings);
            ringTexture.unbind();
        }

        glDisable (GL_POINT_SPRITE);
        glDisable (GL_TEXTURE_2D);
    }

    if (!frame.frequencyView)
    {
        // The framework keeps image colours already multiplied by alpha, so the source is added in
        // full.
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        drawAtPixelScale (phaseOverlayTexture, w - overlayInset, h - overlayInset, phaseOverlayPart.getPosition());
    }

    // The editor's art on top, added: black where the display is.
    if (backdropAddsLight)
    {
        glBlendFunc (GL_SRC_ALPHA, GL_ONE);
        drawAtPixelScale (backdropTexture, w - overlayInset, h - overlayInset);
    }

    glPopAttrib();

    if (timingFrames.load())
    {
        // Waits until the GPU is done, so the time covers the drawing and not just the issuing of
        // commands. It stalls the render thread, hence the switch.
        glFinish();
        lastFrameMilliseconds.store (juce::Time::getMillisecondCounterHiRes() - started);
    }
    framesDrawn.fetch_add (1);

    if (captureThisFrame)
    {
        const auto pixelsWide = int (surfaceWidth), pixelsHigh = int (surfaceHeight);
        juce::Image captured (juce::Image::RGB, pixelsWide, pixelsHigh, true);
        std::vector<juce::uint8> rows (size_t (pixelsWide * pixelsHigh * 4));
        // Four bytes per pixel leave no padding between rows at the default alignment. The order
        // is blue, green, red, alpha, which is why p[2] is read as red below.
        glReadPixels (0, 0, pixelsWide, pixelsHigh, GL_BGRA_EXT, GL_UNSIGNED_BYTE, rows.data());

        // Rows come bottom-up.
        for (int y = 0; y < pixelsHigh; ++y)
            for (int x = 0; x < pixelsWide; ++x)
            {
                const auto* p = &rows[size_t (((pixelsHigh - 1 - y) * pixelsWide + x) * 4)];
                captured.setPixelAt (x, y, juce::Colour (p[2], p[1], p[0]));
            }

        deliverCapture (std::move (captured));
    }
}

//==============================================================================
void TavoGraph::renderSoftwareFrame()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto& display =
        processor.link().displayForEditor.read (TwoReaderBuffer<AnalysisDisplay>::Reader::renderThread);
    drawSoftwareFrame (geometry.nextFrame (gatherInputs (display)));
    lastFrameMilliseconds.store (juce::Time::getMillisecondCounterHiRes() - started);
    framesDrawn.fetch_add (1);
    repaint();

    // Can be tested after drawing, because requests come from this same thread. The capture gets
    // its own copy of the pixels.
    if (captureRequested.load())
        deliverCapture (softwareFrame.createCopy());
}

void TavoGraph::drawSoftwareFrame (const GraphFrame& frame)
{
    const auto w = juce::jmax (1, width.load()), h = juce::jmax (1, height.load());

    // A new size starts with a black image, so the trails so far are dropped.
    if (softwareTrails.getWidth() != w || softwareTrails.getHeight() != h)
        softwareTrails = juce::Image (juce::Image::RGB, w, h, true);

    const auto toPixels = [w, h] (float x, float y)
    { return juce::Point<float> ((x + 1.0f) * 0.5f * float (w), (1.0f - y) * 0.5f * float (h)); };

    // The persistence, faded by 3/255 a frame, or cleared for a new start.
    if (!frame.fadesTrails)
        softwareTrails.clear (softwareTrails.getBounds());
    else
    {
        // Has to go out of scope before a Graphics draws on the same image, hence the separate
        // blocks.
        juce::Image::BitmapData pixels (softwareTrails, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                auto* p = pixels.getPixelPointer (x, y);
                // All three components lose the same amount, so their byte order does not matter.
                // Without the lower limit, 2 - 3 would wrap round to 255.
                for (int c = 0; c < 3; ++c)
                    p[c] = juce::uint8 (juce::jmax (0, int (p[c]) - 3));
            }
    }

    {
        juce::Graphics g (softwareTrails);

        if (frame.caption != GraphFrame::Caption::none)
        {
            g.setOpacity (30.0f / 255.0f);
            g.drawImageAt (softwareCaptions[frame.caption == GraphFrame::Caption::overloaded ? 1 : 0],
                           w - GraphImages::captionWidth, 0);
            g.setOpacity (1.0f);
        }

        for (size_t i = 1; i < frame.trailPoints.size(); ++i)
        {
            // With nine points per trail, points 8 and 9 belong to different trails and must not
            // be joined.
            if (i % GraphFrame::pointsPerTrail == 0)
                continue; // the next trail starts here

            const auto& a = frame.trailPoints[i - 1];
            const auto& b = frame.trailPoints[i];
            // A whole segment takes the colour of its first point, where OpenGL blends between
            // both ends.
            g.setColour (colourOf (a));
            g.drawLine ({ toPixels (a.x, a.y), toPixels (b.x, b.y) }, 1.0f);
        }
    }

    // What follows is drawn on a copy, so that softwareTrails carries just the trails and the
    // caption into the next frame.
    softwareFrame = softwareTrails.createCopy();
    juce::Graphics g (softwareFrame);

    if (frame.recent && frame.frequencyView)
    {
        // Read without the mutex, since resized writes the overlays on this same thread.
        g.drawImageAt (overlays[1], 0, 0);

        for (size_t i = 0; i + 3 < frame.barQuads.size(); i += 4)
        {
            const auto& top = frame.barQuads[i];
            const auto& base = frame.barQuads[i + 3];
            // Vertices 0 and 1 are the two ends of the top edge and may come in either order, so
            // the smaller x is the left side. Vertex 3 gives the base and its colour.
            const auto topLeft = toPixels (juce::jmin (top.x, frame.barQuads[i + 1].x), top.y);
            const auto baseRight = toPixels (juce::jmax (top.x, frame.barQuads[i + 1].x), base.y);
            const auto area = juce::Rectangle<float> (topLeft, baseRight);
            g.setGradientFill (
                juce::ColourGradient (colourOf (top), 0.0f, topLeft.y, colourOf (base), 0.0f, baseRight.y, false));
            g.fillRect (area);
        }

        for (size_t i = 0; i + 3 < frame.veilQuads.size(); i += 4)
        {
            const auto& low = frame.veilQuads[i];
            const auto& high = frame.veilQuads[i + 2];
            g.setColour (colourOf (low));
            g.fillRect (juce::Rectangle<float> (toPixels (low.x, high.y), toPixels (high.x, low.y)));
        }
    }
    else if (frame.recent)
    {
        for (const auto& dot : frame.dots)
        {
            g.setColour (colourOf (dot));
            g.fillEllipse (juce::Rectangle<float> (toPixels (dot.x - frame.dotWidth, dot.y + frame.dotHeight),
                                                   toPixels (dot.x + frame.dotWidth, dot.y - frame.dotHeight)));
        }

        for (const auto& ring : frame.rings)
        {
            g.setColour (colourOf (ring));
            // The last argument makes the image a mask: its alpha is filled with the ring's
            // colour, and its own colours are ignored.
            g.drawImage (softwareRing,
                         juce::Rectangle<float> (toPixels (ring.x - frame.ringWidth, ring.y + frame.ringHeight),
                                                 toPixels (ring.x + frame.ringWidth, ring.y - frame.ringHeight)),
                         juce::RectanglePlacement::stretchToFit, true);
        }
    }

    if (!frame.frequencyView)
        g.drawImageAt (overlays[0], 0, 0);
}

void TavoGraph::paint (juce::Graphics& g)
{
    if (openGL)
    {
        g.fillAll (juce::Colours::black); // the context draws over it; snapshots see this
        return;
    }

    // There is no frame until the first tick has drawn one, so the display starts out black.
    if (softwareFrame.isValid())
        g.drawImageAt (softwareFrame, 0, 0);
    else
        g.fillAll (juce::Colours::black);
}
} // namespace Tavo
