#pragma once

#include "editor/MainView.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tavo::Testing
{
/** Processors as a host creates them, each with an editor on demand. The
    master runs its own thread, as in a host. */
struct EditorFixture : ::testing::Test
{
    std::vector<std::unique_ptr<TavoAudioProcessor>> processors;
    std::vector<std::unique_ptr<MainView>> editors;

    TavoAudioProcessor& addProcessor()
    {
        processors.push_back (std::make_unique<TavoAudioProcessor>());
        processors.back()->setPlayConfigDetails (2, 2, 48000.0, 256);
        processors.back()->prepareToPlay (48000.0, 256);
        return *processors.back();
    }

    MainView& openEditor (TavoAudioProcessor& processor)
    {
        editors.push_back (std::make_unique<MainView> (processor));
        return *editors.back();
    }

    static int indexOf (TavoAudioProcessor& processor, ParamSlot slot)
    {
        return processor.getParamTable().indexOf (slot);
    }

    /** Lets the message loop deliver what was posted (asynchronous slider
        notifications, button clicks). */
    static void deliverMessages() { ASSERT_TRUE (Testing::deliverPostedMessages()); }

    /** Clicks `button` as a user does, through the message loop, and returns
        once the click has been handled. */
    static void click (juce::Button& button)
    {
        struct Arrival : juce::Button::Listener
        {
            bool arrived = false;
            void buttonClicked (juce::Button*) override { arrived = true; }
        } arrival;

        button.addListener (&arrival);
        button.triggerClick();
        while (!arrival.arrived)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        button.removeListener (&arrival);
    }

    void TearDown() override
    {
        editors.clear();
        processors.clear();
    }
};
} // namespace Tavo::Testing
