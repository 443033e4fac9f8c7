#include "processor/TavoAudioProcessor.h"

#include "analysis/AnalysisTiming.h"
#include "master/TavoMaster.h"
#include "model/ModelRules.h"
#include "model/PluginIdentity.h"
#include "model/StateBlock.h"
#include "processor/TavoParameter.h"

#include <cmath>
#include <optional>

namespace Tavo
{
namespace
{
    std::atomic<EditorFactory> editorFactory{ nullptr };

    // Beyond this (80 dB above full scale) a sample is no audio but what a
    // broken plug-in before this one made.
    constexpr float largestSample = 1.0e4f;

    /** Silences every sample that is no audio (a NaN, an infinity, a level
        no signal reaches): in the filters it would stay for good, in this
        track's output and in the analysis of every track. */
    void silenceWhatIsNoAudio (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
                samples[i] = std::abs (samples[i]) <= largestSample ? samples[i] : 0.0f;
        }
    }
} // namespace

float TavoAudioProcessor::staggerFractionOf (int instanceNumber)
{
    const auto position = double (instanceNumber) * 0.6180339887498949;
    return static_cast<float> (position - std::floor (position));
}

void setEditorFactory (EditorFactory factory)
{
    editorFactory.store (factory);
}

TavoAudioProcessor::TavoAudioProcessor()
    : ParameterDescriptionLayer (BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    jassert (paramTable.size() <= ParameterValues::capacity);

    for (int i = 0; i < paramTable.size(); ++i)
    {
        const auto& entry = paramTable.entry (i);
        parameterRanges[size_t (i)] = { static_cast<float> (entry.minimum), static_cast<float> (entry.maximum),
                                        entry.scaling, entry.wholeNumbers };
    }

    gainIndex = paramTable.indexOf (ParamSlot::gain);
    groupGainIndex = paramTable.indexOf (ParamSlot::groupGain);
    enabledIndex = paramTable.indexOf (ParamSlot::isEnabled);
    lowFrequencyFocusIndex = paramTable.indexOf (ParamSlot::isLowFreqFocus);

    const auto defaults = makeDefaultModel();

    for (int i = 0; i < paramTable.size(); ++i)
    {
        const auto defaultValue = static_cast<float> (paramTable.entry (i).path.read (activeSet (defaults)));
        addParameter (
            new TavoParameter (*this, i, paramTable.entry (i).identifier, normalisedFromValue (i, defaultValue)));
    }

    hostKind = hostEnvironment()->detectHost();
    learnMessageThread();

    {
        const ScopedModelLock lock (trackLink.modelLock);
        initialiseModel();
        publishModel();
    }

    TavoMaster::getInstance().registerProcessor (trackLink, wrapperType);

    hostLatencyRecord = TavoMaster::getInstance().sharedConfig().hostRecord();
    marginSeconds.store (hostLatencyRecord.marginSeconds, std::memory_order_relaxed);

    {
        const ScopedModelLock lock (trackLink.modelLock);
        model.mutable_global_config()->set_lookahead_buffer_ms (lookaheadMillisecondsFor (hostLatencyRecord));
        publishModel();
    }

    staggerFraction = staggerFractionOf (trackLink.instanceNumber);
}

TavoAudioProcessor::~TavoAudioProcessor()
{
    TavoMaster::getInstance().unregisterProcessor (trackLink);
    cancelUpdatesBeforeDestruction();
}

void TavoAudioProcessor::cancelUpdatesBeforeDestruction()
{
    // A host may destroy an instance on a thread of its own while the
    // message thread is inside this instance's update (the LV2 wrapper does
    // not hold the message thread for it, as the VST3 wrapper does on
    // Linux). Holding the message thread between two messages, no update is
    // running as it is cancelled, and none starts after.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Once the loop has been told to quit, nothing may dispatch the lock's
    // message any more: the update is cancelled as it stands.
    std::optional<juce::MessageManagerLock> holding;

    if (messageManager != nullptr && !messageManager->isThisTheMessageThread()
        && !messageManager->currentThreadHasLockedMessageManager() && !messageManager->hasStopMessageBeenSent())
        holding.emplace();

    cancelPendingUpdate();
}

//==============================================================================
ParameterInfo TavoAudioProcessor::getParameterInfo (int index) const
{
    const auto& entry = paramTable.entry (index);
    return {
        entry.name, {}, 0.0f, static_cast<float> (entry.minimum), static_cast<float> (entry.maximum), entry.scaling
    };
}

ParameterRange TavoAudioProcessor::getParameterRange (int index) const
{
    return parameterRanges[size_t (index)];
}

float TavoAudioProcessor::getParameterValue (int index)
{
    return parameterValues.read (index);
}

void TavoAudioProcessor::setParameterValue (int index, float value)
{
    // Host automation may call this on the audio thread: the value goes to a
    // lock-free slot, and the model takes it at its next landing (the
    // master's next pass, or the message thread's next access).
    const auto legal = legalValue (index, value);
    parameterValues.write (index, legal);
    trackLink.paramsChanged.exchange (1);

    // The step kept is reported from the message thread: at once from
    // there, or when the model lands a write that came from the audio thread.
    if (steppedValueEcho.noteWrite (index, value, legal) && onMessageThread())
        triggerAsyncUpdate();
}

namespace
{
    // The message thread as it was learnt there, for every instance.
    std::atomic<juce::Thread::ThreadID> knownMessageThread{ nullptr };

    /** Lives on the learnt thread and forgets it as that thread ends: a
        thread made later may be given the same ID (the framework's own
        message thread ends when a host lends its run loop), and an audio
        thread taken for the message thread would post from the audio thread. */
    struct ForgottenAtExit
    {
        ~ForgottenAtExit()
        {
            auto self = juce::Thread::getCurrentThreadId();
            knownMessageThread.compare_exchange_strong (self, nullptr);
        }
    };
} // namespace

bool TavoAudioProcessor::onMessageThread() const
{
    // Asking the message manager takes a mutex: host automation on the
    // audio thread compares thread IDs instead, with the message thread's
    // as it was learnt there.
    const auto known = knownMessageThread.load (std::memory_order_acquire);
    return known != nullptr && known == juce::Thread::getCurrentThreadId();
}

void TavoAudioProcessor::learnMessageThread()
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;

    thread_local ForgottenAtExit forgetting;
    (void) forgetting;
    knownMessageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
}

void TavoAudioProcessor::landParameterWrites()
{
    auto& active = activeSet (model);
    bool landed = false;

    for (int i = 0; i < paramTable.size(); ++i)
    {
        float value = 0.0f;

        if (parameterValues.takeWrite (i, value))
        {
            paramTable.entry (i).path.write (active, double (value));
            landed = true;
        }
    }

    if (landed)
        trackLink.paramsChanged.exchange (1);

    if (steppedValueEcho.hasPending())
        triggerAsyncUpdate();
}

Model& TavoAudioProcessor::modelForMaster()
{
    landParameterWrites();
    return model;
}

//==============================================================================
const juce::String TavoAudioProcessor::getName() const
{
    return PluginIdentity::name;
}

double TavoAudioProcessor::getTailLengthSeconds() const
{
    return PluginIdentity::tailLengthSeconds;
}

const juce::String TavoAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String TavoAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

bool TavoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output)
        return false;

    if (input == juce::AudioChannelSet::mono())
        return !hostEnvironment()->passesDefaultChannelCount (wrapperType);

    return input == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* TavoAudioProcessor::createEditor()
{
    if (const auto factory = editorFactory.load())
        return factory (*this);

    return nullptr;
}

bool TavoAudioProcessor::hasEditor() const
{
    return editorFactory.load() != nullptr;
}

//==============================================================================
void TavoAudioProcessor::settleLoadedModel()
{
    // The state is shared with the master and the other tracks as soon as it
    // is published: every value must be in range before then, not only once
    // the host setters below have run (a corrupt block's infinite gain would
    // reach every track of its group).
    auto& active = activeSet (model);

    for (int i = 0; i < paramTable.size(); ++i)
        paramTable.entry (i).path.write (active, paramTable.entry (i).path.read (active));

    auto& config = *model.mutable_global_config();
    auto& shared = TavoMaster::getInstance().sharedConfig();

    if (isLogicHost())
    {
        hostLatencyRecord = shared.hostRecord();
        marginSeconds.store (hostLatencyRecord.marginSeconds, std::memory_order_relaxed);
        config.set_lookahead_buffer_ms (lookaheadMillisecondsFor (hostLatencyRecord));
    }
    else if (!config.has_lookahead_buffer_ms())
    {
        // A state without a lookahead keeps the session's (the host's, before
        // any), and gives none: it stays absent, so that it cannot undo what
        // another track's state has just set.
        shared.fillLookaheadFromRecord();
    }

    // States saved before time alignment existed, or while it was never
    // switched on, were made without it: they sound as they were saved.
    if (!config.has_time_alignment())
        config.set_time_alignment (false);
}

void TavoAudioProcessor::initialiseModel()
{
    parameterValues.discardWrites();
    model = makeDefaultModel();
}

Model TavoAudioProcessor::copyModel()
{
    const ScopedModelLock lock (trackLink.modelLock);
    landParameterWrites();
    return model;
}

void TavoAudioProcessor::publishModel()
{
    // Writes that came in meanwhile land first, so the values shown below
    // never step back to older ones.
    landParameterWrites();

    const auto& active = activeSet (model);

    for (int i = 0; i < paramTable.size(); ++i)
        parameterValues.show (i, static_cast<float> (paramTable.entry (i).path.read (active)));

    // Without a lookahead of its own (a loaded state that held none, until
    // the next exchange) the track has the session's: the latency reported
    // at once is the one it will have.
    const auto lookahead = model.global_config().has_lookahead_buffer_ms()
                               ? effectiveLookaheadMilliseconds (model.global_config())
                               : TavoMaster::getInstance().sharedConfig().lookaheadMilliseconds();
    trackLink.lookaheadMilliseconds.store (lookahead);
    trackLink.frequencyView.store (model.gui_settings().is_freq_graph());
    trackLink.groupView.store (model.gui_settings().is_group_graph());

    trackLink.view.edit (
        [&] (TrackView& shown)
        {
            bool changed = assignIfDifferent (shown.group, active.group());
            changed |= assignIfDifferent (shown.isEnabled, active.global_params().is_enabled());
            changed |= assignIfDifferent (shown.description, active.group_params().description());
            changed |= assignIfDifferent (shown.frequencyView, model.gui_settings().is_freq_graph());
            changed |= assignIfDifferent (shown.groupView, model.gui_settings().is_group_graph());
            changed |= assignIfDifferent (shown.lookaheadMilliseconds, lookahead);
            changed |= assignIfDifferent (shown.reportLatency, model.global_config().report_latency());
            changed |= assignIfDifferent (shown.reference, active.is_reference());
            return changed;
        });
}

void TavoAudioProcessor::setReference (bool isReference)
{
    editModel ([isReference] (Model& m) { activeSet (m).set_is_reference (isReference); });
}

float TavoAudioProcessor::gainDecibels() const
{
    return static_cast<float> (double (parameterValues.read (gainIndex))
                               + double (parameterValues.read (groupGainIndex)));
}

int TavoAudioProcessor::lookaheadSamplesFor (double sampleRate) const
{
    return lookaheadSamplesAt (trackLink.lookaheadMilliseconds.load(), sampleRate);
}

//==============================================================================
void TavoAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // No pass runs meanwhile: one under way could otherwise write what it
    // made of the old stream (its resync mark, a time shift due on the old
    // timeline) after the new stream's start was cleared.
    TavoMaster::getInstance().whileNoPassRuns (
        [&]
        {
            allocateCaptureRings (CaptureRing::capacityFor (sampleRate, maximumExpectedSamplesPerBlock));
            trackLink.beginStreamChange(); // the master reads the end and the start as one pair
            trackLink.processedEnd.store (-1);
            trackLink.processedEndAtResync.store (-1);
            trackLink.timeShift.clear();
            trackLink.streamStart.store (-1);
            trackLink.endStreamChange();
        });
    trackLink.preparedSampleRate.store (sampleRate);
    trackLink.captureChannels.store (juce::jlimit (1, 2, getTotalNumInputChannels()));
    trackLink.largestBlock.store (std::max (0, maximumExpectedSamplesPerBlock));
    trackLink.rendersOffline.store (
        isNonRealtime()); // known before the first block, so it holds the analysis from the start
    renderer.prepare (sampleRate, staggerFraction);

    // The delay line delays from the first block on, so the host hears of it
    // now, before that block; a loaded state or the lookahead knob that
    // changes it reports it again.
    updateLatency();

    trackLink.prepared.store (true, std::memory_order_release);
}

void TavoAudioProcessor::allocateCaptureRings (std::uint32_t capacity)
{
    // Prepared again at the same size, the rings stay as they are: nothing
    // to allocate, and nothing the analysis reads changes under it.
    if (trackLink.captureRings[0].isAllocated() && trackLink.captureRings[0].capacity() == capacity)
        return;

    for (auto& ring : trackLink.captureRings)
        ring.allocate (capacity);
}

void TavoAudioProcessor::reset()
{
    // Hosts call this from various threads; the audio thread does the reset.
    renderer.requestReset();
}

void TavoAudioProcessor::updateLatency()
{
    const auto lookahead = lookaheadSamplesFor (
        trackLink.getPreparedSampleRate() > 0.0 ? trackLink.getPreparedSampleRate() : getSampleRate());
    const auto report = TavoMaster::getInstance().sharedConfig().reportsLatency();
    const auto latency = report ? lookahead : 0;

    trackLink.latencyRequest.store (latency);
    reportRequestedLatency();
}

void TavoAudioProcessor::reportRequestedLatency()
{
    // One thread tells the host at a time, and never waits for the other: a
    // host may answer the news on one thread by preparing again on another
    // and waiting for that. Whoever finds the lock taken leaves the telling
    // to the message thread, and the one telling goes on until what it told
    // is still the newest request.
    const std::unique_lock<std::recursive_mutex> lock (latencyReportLock, std::try_to_lock);

    if (!lock.owns_lock())
    {
        triggerAsyncUpdate();
        return;
    }

    for (;;)
    {
        const auto wanted = trackLink.latencyRequest.load();
        setLatencySamples (wanted);

        if (trackLink.latencyRequest.load() == wanted)
            return;
    }
}

void TavoAudioProcessor::requestReportedLatency (int samples)
{
    if (trackLink.latencyRequest.exchange (samples) != samples)
        triggerAsyncUpdate();
}

void TavoAudioProcessor::handleAsyncUpdate()
{
    learnMessageThread();
    reportRequestedLatency();
    echoSteppedValuesToHost();
}

void TavoAudioProcessor::echoSteppedValuesToHost()
{
    const auto pending = steppedValueEcho.takePending();
    const auto& parameters = getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        if ((pending & (1u << unsigned (i))) != 0)
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
}

//==============================================================================
void TavoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, false);
}

void TavoAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, true);
}

void TavoAudioProcessor::waitForCorrectionsOf (int numSamples, int lookahead)
{
    // Rendering offline runs faster than the analysis: wait until every
    // correction due in this block's output is published, so an export
    // equals playback. Only windows that earlier blocks have captured far
    // enough can be waited for; very long blocks take the rest late.
    const auto sampleRate = trackLink.getPreparedSampleRate();
    const auto lead = AnalysisTiming::publicationLead (AnalysisTiming::hopSizeAt (sampleRate));
    const auto margin = AnalysisTiming::marginSamplesAt (marginSeconds.load (std::memory_order_relaxed), sampleRate);
    const auto reach = std::min (numSamples + lead, margin);
    const auto position = static_cast<std::int32_t> (static_cast<std::uint32_t> (blockStart)
                                                     + static_cast<std::uint32_t> (reach - lookahead));

    TavoMaster::getInstance().waitForAnalysisBefore (trackLink, position, AnalysisTiming::offlineWaitMilliseconds);
}

std::int32_t TavoAudioProcessor::timelinePositionOfBlock()
{
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
        {
            steppedValueEcho.setTransportPlaying (position->getIsPlaying());

            if (const auto samples = position->getTimeInSamples())
                return static_cast<std::int32_t> (static_cast<std::uint64_t> (*samples));
        }

    // No transport: carry on from the previous block, so the stream stays continuous.
    const auto previousEnd = trackLink.processedEnd.load();
    return previousEnd == -1 ? 0 : previousEnd;
}

void TavoAudioProcessor::render (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    if (!trackLink.prepared.load (std::memory_order_acquire))
    {
        buffer.clear();
        return;
    }

    // A block of no samples or no channels (a host flushing its parameters)
    // carries no audio: whatever position it claims, the stream goes on as
    // it was.
    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return;

    BlockSettings settings;
    settings.timeAlignment = TavoMaster::getInstance().sharedConfig().alignsInTime();
    // Moved in time, the track reaches the rest of the path that much later:
    // the rest takes it off its lookahead, and the latency stays as reported.
    settings.lookaheadSamples = lookaheadSamplesFor (trackLink.getPreparedSampleRate())
                                - (settings.timeAlignment ? renderer.timeShiftDelay() : 0);
    settings.gainDecibels = gainDecibels();
    settings.enabled = !bypassed && parameterValues.read (enabledIndex) != 0.0f;
    settings.lowFrequencyFocus = parameterValues.read (lowFrequencyFocusIndex) != 0.0f;

    renderer.configureDelay (settings.lookaheadSamples);
    trackLink.lookaheadSamples.store (settings.lookaheadSamples, std::memory_order_relaxed);

    const auto numSamples = buffer.getNumSamples();
    const bool offline = isNonRealtime();

    if (trackLink.rendersOffline.load (std::memory_order_relaxed) != offline)
        trackLink.rendersOffline.store (offline, std::memory_order_relaxed);

    blockStart = timelinePositionOfBlock();
    const auto previousEnd = trackLink.processedEnd.load();

    // Some hosts hold the play head still while they pre-roll (every block
    // arrives at one position): the audio is still one stream, so it goes on.
    const auto heldPlayHead = previousEnd != -1 && blockStart == previousBlockStart;
    previousBlockStart = blockStart;

    // A jump, a loop, a skipped block or a new prepare: start over.
    const bool startsOver = blockStart != previousEnd && !heldPlayHead;

    if (startsOver)
    {
        renderer.resetChannels();
        trackLink.beginStreamChange();
        trackLink.streamStart.exchange (blockStart);
    }
    else if (offline)
    {
        waitForCorrectionsOf (numSamples, settings.lookaheadSamples);
    }

    // The analysis undoes the capture's pre-filter on the windows captured
    // through it: it learns the filter anew where it changes (the
    // low-frequency focus switched) and where the stream starts over.
    if (const auto feedback = static_cast<float> (renderer.captureDesign (settings.lowFrequencyFocus).feedback());
        startsOver || feedback != publishedPreFilter)
    {
        trackLink.capturePreFilter.store (CapturePreFilter{ feedback, blockStart }.packed(), std::memory_order_release);
        publishedPreFilter = feedback;
    }

    const auto numChannels = std::min (buffer.getNumChannels(), TrackRenderer::maxChannels);
    silenceWhatIsNoAudio (buffer, numChannels, numSamples);
    renderer.render (buffer.getArrayOfWritePointers(), numChannels, numSamples, blockStart, settings);

    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    blockStart =
        static_cast<std::int32_t> (static_cast<std::uint32_t> (blockStart) + static_cast<std::uint32_t> (numSamples));
    trackLink.processedEnd.exchange (blockStart);

    if (startsOver)
        trackLink.endStreamChange();
}

//==============================================================================
void TavoAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto bytes = StateBlock::serialise (copyModel());

    if (!bytes.empty())
        destination.append (bytes.data(), bytes.size());
}

void TavoAudioProcessor::getCurrentProgramStateInformation (juce::MemoryBlock& destination)
{
    getStateInformation (destination);
}

void TavoAudioProcessor::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
}

void TavoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto loaded = StateBlock::parse (data, sizeInBytes);

    // A block that cannot be used leaves the instance exactly as it was:
    // nothing the user made is replaced by defaults.
    if (!loaded)
        return;

    {
        const ScopedModelLock lock (trackLink.modelLock);
        // The loaded state wins over writes that have not reached the model.
        parameterValues.discardWrites();
        model = std::move (*loaded);
        createSubMessages (model);
        settleLoadedModel();
        trackLink.stateLoaded.exchange (1);
        publishModel();
    }

    // Every parameter goes once through the host-facing setter: values are
    // rounded as the host sees them, and the host and an open editor are told.
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getValue());

    {
        const ScopedModelLock lock (trackLink.modelLock);
        publishModel();
    }

    if (trackLink.isPrepared())
        updateLatency();
}
} // namespace Tavo
