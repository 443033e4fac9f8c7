#include "SimCommand.h"

#include <csignal>
#include <iostream>

int main (int argc, char** argv)
{
    // A reader that closes the pipe is an error the command reports; the
    // signal would end the process first.
    std::signal (SIGPIPE, SIG_IGN);
    return Tavo::Sim::runCommand (argc, argv, std::cout, std::cerr);
}
