#include "ardour/HeadlessArdour.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Tavo::Testing
{
namespace
{
    const juce::File luaTool ("/usr/bin/ardour7-lua");
    const juce::File exportTool ("/usr/bin/ardour7-export");
    const juce::File vst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");

    // The dummy backend is hidden unless the configuration asks for it; the
    // VST3 folder must be configured before its scan is cached.
    juce::String configuration (const juce::File& vst3Folder)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Ardour>\n"
               "  <Config>\n"
               "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
               "    <Option name=\"plugin-path-vst3\" value=\""
               + vst3Folder.getFullPathName()
               + "\"/>\n"
                 "  </Config>\n"
                 "</Ardour>\n";
    }

    // Spawned by hand rather than through juce::ChildProcess, which reports
    // a tool killed by a signal as having exited with 0.
    ToolRun runToEnd (const juce::StringArray& command)
    {
        std::vector<std::string> arguments;
        for (const auto& argument : command)
            arguments.push_back (argument.toStdString());

        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        ToolRun result;
        int pipeEnds[2];

        // Close-on-exec, so only the tool's own copies of the write end
        // (its output and error) keep the pipe open.
        if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        {
            result.output = "cannot open a pipe for " + command[0];
            return result;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);

        pid_t child = 0;
        const auto spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        close (pipeEnds[1]);

        if (spawned != 0)
        {
            close (pipeEnds[0]);
            result.output = "cannot start " + command[0];
            return result;
        }

        // Reads until the tool ends; a tool that hangs meets the test's time-out.
        juce::MemoryOutputStream printed;
        char chunk[4096];

        for (;;)
        {
            const auto got = read (pipeEnds[0], chunk, sizeof (chunk));

            if (got > 0)
                printed.write (chunk, size_t (got));
            else if (got == 0 || errno != EINTR)
                break;
        }

        close (pipeEnds[0]);
        result.output = printed.toString();

        int status = 0;
        while (waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }

        if (WIFSIGNALED (status))
        {
            result.signal = WTERMSIG (status);
            result.exitCode = 128 + result.signal;
            result.output << "\n[" << command[0] << " ended by signal " << result.signal << "]";
        }
        else
        {
            result.exitCode = WEXITSTATUS (status);
        }

        return result;
    }
} // namespace

juce::StringArray ToolRun::linesTagged (const juce::String& tag) const
{
    juce::StringArray found;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (tag + " "))
            found.add (line.fromFirstOccurrenceOf (" ", false, false).trim());

    return found;
}

bool HeadlessArdour::isInstalled()
{
    return luaTool.existsAsFile() && exportTool.existsAsFile() && vst3Scanner.existsAsFile();
}

HeadlessArdour::HeadlessArdour (const juce::File& homeToUse, const juce::File& lv2, const juce::File& vst3)
    : home (homeToUse)
    , lv2Folder (lv2)
    , vst3Folder (homeToUse.getChildFile ("vst3"))
{
    // The scanner dates its cache entry to the current whole second, and the
    // host takes a binary not older than its entry as changed and unusable:
    // date a private copy a minute back.
    const auto bundle = vst3Folder.getChildFile ("Tavo.vst3");
    vst3Folder.createDirectory();
    vst3.getChildFile ("Tavo.vst3").copyDirectoryTo (bundle);

    const auto minuteBack = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);

    for (const auto& binary : bundle.findChildFiles (juce::File::findFiles, true, "*.so"))
        binary.setLastModificationTime (minuteBack);

    const auto config = home.getChildFile (".config/ardour7/config");
    config.getParentDirectory().createDirectory();
    config.replaceWithText (configuration (vst3Folder));

    // The plug-in would otherwise look for updates in every tool process.
    const auto optOut = home.getChildFile (".config/Application Support/Brellic/dont_check_updates");
    optOut.getParentDirectory().createDirectory();
    optOut.create();

    run ({ vst3Scanner.getFullPathName(), "-f", "-q", vst3Folder.getChildFile ("Tavo.vst3").getFullPathName() });
}

ToolRun HeadlessArdour::runScript (const juce::String& script, const juce::StringArray& arguments) const
{
    juce::StringArray command{ luaTool.getFullPathName(),
                               juce::File (TAVO_ARDOUR_SCRIPTS).getChildFile (script).getFullPathName() };
    command.addArray (arguments);
    return run (command);
}

ToolRun HeadlessArdour::exportSession (const juce::File& folder, const juce::String& name,
                                       const juce::File& destination) const
{
    // The exporter frees its export graph on two threads at once when it
    // ends; on a busy machine that crashes it now and then, with or without
    // plug-ins in the session. An export is repeatable, so try it again.
    ToolRun result;

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        destination.deleteFile();
        result = run ({ exportTool.getFullPathName(), "-b", "float", "-o", destination.getFullPathName(),
                        folder.getFullPathName(), name });

        if (result.signal == 0)
            break;

        // Kept in the test log, so a crash that a retry hides stays visible.
        std::cerr << "the exporter ended by signal " << result.signal << "; exporting again\n";
    }

    return result;
}

ToolRun HeadlessArdour::run (const juce::StringArray& command) const
{
    // The tools take their folders from the environment, and the scanner
    // needs the DAW's own libraries.
    juce::StringArray withEnvironment{ "/usr/bin/env",
                                       "HOME=" + home.getFullPathName(),
                                       "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                                       "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName(),
                                       "LV2_PATH=" + lv2Folder.getFullPathName() + ":/usr/lib/lv2",
                                       "LD_LIBRARY_PATH=/usr/lib/ardour7" };
    withEnvironment.addArray (command);

    return runToEnd (withEnvironment);
}
} // namespace Tavo::Testing
