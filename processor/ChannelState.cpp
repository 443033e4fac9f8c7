/*
 * Prepares one channel's rings and filters: the constructor reserves room for the longest
 * lookahead, and configure then sizes and loads them within that room.
 */
#include "processor/ChannelState.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace Tavo
{
ChannelState::ChannelState (int maxLookahead, int imagDelayCapacity)
{
    delay.reserve (delayCapacityFor (maxLookahead));
    imaginary.reserve (imagDelayCapacity);
    reverse.reserve (maxLookahead);
}

int ChannelState::delayCapacityFor (int lookahead)
{
    // The ring must hold the current sample as well as the lookahead: 63 gives 64 slots, but 64
    // needs 65 and gives 128.
    return juce::nextPowerOfTwo (std::max (1, lookahead + 1));
}

void ChannelState::configure (const HilbertCoefficients& coefficients, int lookahead, int imagDelay, int reverseBlock,
                              int startOffset)
{
    delay.setCapacity (delayCapacityFor (lookahead));
    captureA.load (coefficients.getSetA());
    captureB.load (coefficients.getSetB());
    renderChain.load (coefficients.getSetB());
    reverse.loadChain (coefficients.getSetA());
    reverse.configure (startOffset, reverseBlock);
    imaginary.setCapacity (imagDelay);
    // Comes last so that no samples from the previous configuration remain under the new sizes and
    // coefficients.
    reset();
}

void ChannelState::reset()
{
    delay.reset();
    imaginary.reset();
    preFilterOutput = 0.0;
    captureA.clear();
    captureB.clear();
    renderChain.clear();
    reverse.reset();
    fading = false;
    toAngle = 0.0f;
    currentAngle = 0.0f;
}
} // namespace Tavo
