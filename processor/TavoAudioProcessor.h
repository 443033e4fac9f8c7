// processor: one instance on one track: parameters, state, capture and rendering. The audio
// thread renders; the message thread prepares, loads and saves; the master exchanges.

#pragma once

#include "Tavo.pb.h"
#include "handoff/TrackLink.h"
#include "host/HostEnvironment.h"
#include "master/HostLatencyRecord.h"
#include "model/ParamTable.h"
#include "processor/ParameterDescriptionLayer.h"
#include "processor/ParameterValues.h"
#include "processor/SteppedValueEcho.h"
#include "processor/TrackRenderer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Tavo
{
class TavoAudioProcessor;

/** Builds the editor of a processor. The plug-in installs one; the tools and
    tests, which link no GUI, leave it empty and get no editor. */
using EditorFactory = juce::AudioProcessorEditor* (*) (TavoAudioProcessor&);
void setEditorFactory (EditorFactory factory);

/** One instance of the plug-in: one track. Owns the instance's model and the
    host parameters on it, publishes its audio for the process-wide master and
    renders the correction the master sends back.

    Threads: the message thread constructs, prepares, destroys, saves and
    loads; the host's audio thread calls processBlock; parameter calls may
    come from either and never lock; the master thread reaches the processor
    only through its TrackLink while it holds the registry. */
class TavoAudioProcessor : public ParameterDescriptionLayer, private TrackOwner, private juce::AsyncUpdater
{
public:
    TavoAudioProcessor();
    ~TavoAudioProcessor() override;

    //==============================================================================
    // Parameter-description layer
    ParameterInfo getParameterInfo (int index) const override;
    ParameterRange getParameterRange (int index) const override;
    float getParameterValue (int index) override;
    void setParameterValue (int index, float value) override;

    const ParamTable& getParamTable() const { return paramTable; }

    //==============================================================================
    // Framework operations
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destination) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    void numChannelsChanged() override {}

    //==============================================================================
    /** Replaces the model by the default model. Model lock held. */
    void initialiseModel();
    /** A loaded model's values brought into range and its process-wide
        settings completed; model lock held. */
    void settleLoadedModel();

    /** A copy of the model taken under its lock, parameter writes landed.
        Any thread but the audio thread. */
    Model copyModel();

    /** Edits the model under its lock and marks the active set as changed, as
        the editor does for the group description and the view switches.
        Message thread. */
    template <typename Edit>
    void editModel (Edit&& edit)
    {
        const ScopedModelLock lock (trackLink.modelLock);
        landParameterWrites();
        edit (model);
        trackLink.paramsChanged.exchange (1);
        publishModel();
    }

    /** Marks this track as the one the others align to, or not. Message thread. */
    void setReference (bool isReference);

    float getStaggerFraction() const { return staggerFraction; }

    /** The offset of the n-th instance's reverse-filter blocks: successive
        instances take offsets a golden section apart, spread as evenly as
        random ones, so reverse-filter passes of different tracks fall on
        different samples, yet the same on every run. */
    static float staggerFractionOf (int instanceNumber);

    /** Replaces the offset of the reverse filter's blocks. Takes effect at the
        next prepareToPlay. Message thread. */
    void setStaggerFraction (float fraction) { staggerFraction = juce::jlimit (0.0f, 0.99999994f, fraction); }

    /** The lookahead in samples that the model asks for at a sample rate. */
    int lookaheadSamplesFor (double sampleRate) const;

    /** The latency that the processor asks its host to report. */
    int getRequestedLatency() const { return trackLink.latencyRequest.load (std::memory_order_acquire); }

    /** What this track shares with the master: captured audio, corrections,
        positions, the published display and the model's lock. */
    TrackLink& link() { return trackLink; }
    const TrackLink& link() const { return trackLink; }

    /** The audio path, for tests that look inside it. */
    const TrackRenderer& getRenderer() const { return renderer; }

private:
    // The master's side of the exchange (master thread, registry held)
    Model& modelForMaster() override;
    void modelMergedByMaster() override { publishModel(); }
    void requestReportedLatency (int samples) override;

    void handleAsyncUpdate() override;
    bool onMessageThread() const; // lock-free, any thread
    void learnMessageThread();    // called where the message thread may be running
    void echoSteppedValuesToHost();
    void render (juce::AudioBuffer<float>& buffer, bool bypassed);
    void updateLatency();
    void reportRequestedLatency();
    void cancelUpdatesBeforeDestruction();
    void landParameterWrites();
    void publishModel();
    bool isLogicHost() const { return hostKind == HostKind::logic; }
    std::int32_t timelinePositionOfBlock();
    void waitForCorrectionsOf (int numSamples, int lookahead);
    void allocateCaptureRings (std::uint32_t capacity); // while no pass runs
    float gainDecibels() const;

    TrackLink trackLink{ *this };

    ParamDesc paramDesc;
    ParamTable paramTable{ paramDesc };
    std::array<ParameterRange, ParameterValues::capacity> parameterRanges{}; // fixed at construction
    ParameterValues parameterValues;                                         // what the host and the audio thread read
    SteppedValueEcho steppedValueEcho;
    int gainIndex = -1, groupGainIndex = -1, enabledIndex = -1, lowFrequencyFocusIndex = -1;

    Model model; // the instance's whole state; guarded by modelLock
    HostKind hostKind = HostKind::other;
    HostLatencyRecord hostLatencyRecord;      // message thread
    std::atomic<double> marginSeconds{ 0.0 }; // the record's margin, for the audio thread
    // The host's thread (prepare, a loaded state) and the message thread both
    // tell the host the latency; one at a time, the newest request last.
    // Recursive: a host may prepare again from within being told.
    std::recursive_mutex latencyReportLock;
    float staggerFraction = 0.0f;

    std::int32_t blockStart = 0;         // audio thread
    std::int32_t previousBlockStart = 0; // audio thread: where the host put the last block
    float publishedPreFilter = -1.0f;    // audio thread: the capture pre-filter's K, as the link holds it
    TrackRenderer renderer{ trackLink.captureRings, trackLink.phaseResults, trackLink.timeShift };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoAudioProcessor)
};
} // namespace Tavo
