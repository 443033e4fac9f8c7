#include "AlignCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

int main (int argc, char** argv)
{
    // A reader that closes the pipe is an error the run reports, taking its
    // outputs back; the signal would end the process first.
    std::signal (SIGPIPE, SIG_IGN);
    juce::ScopedJuceInitialiser_GUI framework;
    return Tavo::Align::runAlignCommand (argc, argv, std::cout, std::cerr);
}
