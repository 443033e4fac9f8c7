/*
 * Passes the arguments and standard streams to runCommand and returns its exit code.
 */
#include "SimCommand.h"

#include <iostream>

int main (int argc, char** argv)
{
    return Tavo::Sim::runCommand (argc, argv, std::cout, std::cerr);
}
