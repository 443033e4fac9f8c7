/*
 * Runs the update check against an HTTP server on this machine and checks what it asks, what it
 * leaves on disk and which link it reports. The table-driven cases call runCheck() directly:
 * marker files decide whether a request goes out, the answer decides whether there is an update.
 * The later tests go through startUpdateCheck() and the master, and cover starting once,
 * time-outs, cancelling and closing the last instance. The switch for checks and the instance from
 * getInstance() are shared by the whole process, so tests using that instance call
 * startOverForTests() before they configure it.
 */
#include "processor/TavoAudioProcessor.h"
#include "services/CheckUpdatesThread.h"
#include "support/FakeHost.h"
#include "support/LocalHttpServer.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace Tavo
{
namespace
{
    using Testing::LocalHttpServer;

    constexpr std::int64_t hourMs = 60LL * 60 * 1000;

    // Whole seconds: the file system keeps modification times to the second.
    constexpr std::int64_t checkTime = 1700000000000LL;

    // Links are built on this root while requests go to endpointRoot, so a mix-up of the two shows
    // in the expected URL or at the server.
    const juce::String siteRoot = "https://www.brellic.example/";

    // The library file the tests write, and the request it makes: the MD5 of
    // this sentence is a widely quoted test value.
    const char* libraryContent = "The quick brown fox jumps over the lazy dog";
    // The digest is in upper-case hex and forms the last part of the path. It changes with
    // libraryContent.
    const juce::String knownRequestLine = "GET /internal/check_update/9E107D9D372BB6826BD81D3542A419D6 HTTP/1.1";

    LocalHttpServer::Reply answer (std::string body, int status = 200)
    {
        LocalHttpServer::Reply reply;
        reply.status = status;
        reply.body = std::move (body);
        return reply;
    }

    // Starts with a valid prefix and then never ends, so a check that accepted a partial answer
    // would wrongly report an update.
    LocalHttpServer::Reply endless()
    {
        auto reply = answer ("UPDATE:");
        reply.trickle = true;
        return reply;
    }

    // Gives each test its own temporary folder with a library file in it. The marker folder is not
    // created, so a test starts as on a machine that has never checked.
    struct UpdateCheck : ::testing::Test
    {
        UpdateCheck()
        {
            // The requests go to 127.0.0.1 directly, never through a proxy.
            setenv ("no_proxy", "127.0.0.1", 1);
            folder.createDirectory();
            library.replaceWithData (libraryContent, std::strlen (libraryContent));
        }

        ~UpdateCheck() override
        {
            // The switch belongs to the process and outlives the fixture. A later test in the same
            // process expects to find it off.
            CheckUpdatesThread::setChecksEnabled (false);
            folder.deleteRecursively();
        }

        UpdateCheckConfig config (const juce::String& endpointRoot) const
        {
            UpdateCheckConfig result;
            result.siteRoot = siteRoot;
            result.endpointRoot = endpointRoot;
            result.markerFolder = markerFolder;
            result.libraryFile = library;
            // A fixed clock makes marker ages exact to the millisecond, whatever time the tests
            // run at.
            result.currentTime = [] { return checkTime; };
            return result;
        }

        // Reads the time back because a file system that rounded it would shift the 72 hour
        // boundary the cases rely on. The ASSERT macros need a function returning void. create()
        // also makes the missing parent folders.
        void setMarkerTime (std::int64_t time) const
        {
            ASSERT_TRUE (checkedMarker.create().wasOk());
            ASSERT_TRUE (checkedMarker.setLastModificationTime (juce::Time (time)));
            ASSERT_EQ (checkedMarker.getLastModificationTime().toMilliseconds(), time);
        }

        // Named by the process: ctest runs cases in parallel processes, and
        // two of them could otherwise both take the same free name.
        const juce::File folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("tavo-update-check-" + juce::String (static_cast<int> (getpid())), "");
        const juce::File library = folder.getChildFile ("library.so");
        const juce::File markerFolder = folder.getChildFile ("Application Support/Brellic");
        // Lies one folder deeper than "dont_check_updates", which prepare() puts directly into
        // markerFolder.
        const juce::File checkedMarker = markerFolder.getChildFile ("Tavo/checked_updates");
    };

    //==============================================================================
    enum class Markers
    {
        none,
        checksSwitchedOff, // "dont_check_updates", beside a marker 100 hours old
        checked71HoursAgo,
        checkedASecondShortOf72HoursAgo,
        checked72HoursAgo,
        markerFolderUnwritable
    };

    struct Case
    {
        const char* name;
        Markers markers;
        std::optional<LocalHttpServer::Reply> reply; // none: nothing listens

        bool requests;                               // the markers let a request through
        std::optional<std::int64_t> markerTimeAfter; // none: no marker file
        // An empty string is not the same as none: it means an update whose URL is the site root
        // alone.
        std::optional<std::string> linkPath;         // none: no update
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // Case. Without it, failures would print the raw bytes of the struct.
    void PrintTo (const Case& c, std::ostream* os)
    {
        *os << c.name;
    }

    const std::string positive = "UPDATE:downloads/tavo-1.1.html";

    // A row over the markers, answered positively when asked.
    Case byMarkers (const char* name, Markers markers, bool requests, std::optional<std::int64_t> markerTimeAfter)
    {
        std::optional<std::string> link;

        if (requests)
            link = "downloads/tavo-1.1.html";

        return { name, markers, answer (positive), requests, markerTimeAfter, link };
    }

    // A row over the answers, asked for the first time.
    Case byAnswer (const char* name, std::optional<LocalHttpServer::Reply> reply, std::optional<std::string> link)
    {
        // The marker is expected at checkTime whatever the answer, even with no server: an attempt
        // that failed also counts as a check and holds back the next for 72 hours.
        return { name, Markers::none, std::move (reply), true, checkTime, std::move (link) };
    }

    std::vector<Case> cases()
    {
        // "UPDATE:" takes 7 bytes, so the whole answer is exactly maxAnswerBytes long, which is
        // still accepted.
        const std::string longestPath (size_t (CheckUpdatesThread::maxAnswerBytes) - 7, 'a');
        auto cutOff = answer (positive);
        // The body has 30 bytes and would pass as an answer. Only the 170 missing from the
        // declared length make it invalid.
        cutOff.declaredLength = 200;

        // The marker rows close in on the limit: 72 hours are 259200000 ms, and an age of
        // 259199000 still holds the request back while the full value lets it through. In
        // "NulInAnswer" the length 19 is 7 + 9 + 1 + 2 and must be given, since a plain literal
        // would end at the NUL. The rows after it separate malformed UTF-8, which is refused, from
        // a valid four-byte character, which is kept.
        return {
            byMarkers ("NoMarkers", Markers::none, true, checkTime),
            byMarkers ("SwitchedOff", Markers::checksSwitchedOff, false, checkTime - 100 * hourMs),
            byMarkers ("Checked71HoursAgo", Markers::checked71HoursAgo, false, checkTime - 71 * hourMs),
            byMarkers ("CheckedASecondShortOf72HoursAgo", Markers::checkedASecondShortOf72HoursAgo, false,
                       checkTime - 72 * hourMs + 1000),
            byMarkers ("Checked72HoursAgo", Markers::checked72HoursAgo, true, checkTime),
            byMarkers ("MarkerFolderUnwritable", Markers::markerFolderUnwritable, true, std::nullopt),

            byAnswer ("LinkKeptAsReceived", answer ("UPDATE: Tavo%20Setup/?v=1.1 \r\n"), " Tavo%20Setup/?v=1.1 \r\n"),
            byAnswer ("PrefixAlone", answer ("UPDATE:"), ""),
            byAnswer ("LongestAnswer", answer ("UPDATE:" + longestPath), longestPath),
            byAnswer ("LowerCasePrefix", answer ("update:downloads/tavo-1.1.html"), {}),
            byAnswer ("BlankBeforePrefix", answer (" " + positive), {}),
            byAnswer ("EmptyAnswer", answer (""), {}),
            byAnswer ("ServerDown", std::nullopt, {}),
            byAnswer ("ErrorStatus", answer ("UPDATE:x", 500), {}),
            byAnswer ("VeryLongAnswer", answer ("UPDATE:" + std::string (1 << 20, 'a')), {}),
            byAnswer ("AnswerCutOff", cutOff, {}),
            byAnswer ("AnswerNotText", answer ("UPDATE:downloads/\xff\xfe"), {}),
            byAnswer ("NulInAnswer", answer (std::string ("UPDATE:downloads\0/x", 19)), {}),
            byAnswer ("OverlongNulInAnswer", answer ("UPDATE:downloads\xC0\x80/x"), {}),
            byAnswer ("SurrogateInAnswer", answer ("UPDATE:downloads/\xED\xA0\x80"), {}),
            byAnswer ("FourByteCharacterKept", answer ("UPDATE:downloads/\xF0\x9D\x84\x9E"),
                      "downloads/\xF0\x9D\x84\x9E"),
        };
    }

    // Adds the parameter to the fixture in a type of its own, so UpdateCheck stays usable with
    // TEST_F.
    struct UpdateCheckCase : UpdateCheck, ::testing::WithParamInterface<Case>
    {
        void prepare (Markers markers) const
        {
            switch (markers)
            {
                case Markers::none:
                    break;
                case Markers::checksSwitchedOff:
                    setMarkerTime (checkTime - 100 * hourMs);
                    // The marker beside it is 100 hours old and would let a request through, so
                    // this file alone must hold it back.
                    markerFolder.getChildFile ("dont_check_updates").create();
                    break;
                case Markers::checked71HoursAgo:
                    setMarkerTime (checkTime - 71 * hourMs);
                    break;
                case Markers::checkedASecondShortOf72HoursAgo:
                    setMarkerTime (checkTime - 72 * hourMs + 1000);
                    break;
                case Markers::checked72HoursAgo:
                    setMarkerTime (checkTime - 72 * hourMs);
                    break;
                case Markers::markerFolderUnwritable:
                    // A file where the folder should be: not even root can put the marker there.
                    markerFolder.createDirectory();
                    // The marker's parent folder cannot be made now. The request is still expected
                    // to go out, and no marker to exist afterwards.
                    markerFolder.getChildFile ("Tavo").replaceWithText ("in the way");
                    break;
            }
        }
    };
} // namespace

TEST_P (UpdateCheckCase, RequestMarkerAndLink)
{
    const auto& c = GetParam();
    prepare (c.markers);

    std::optional<LocalHttpServer> server;
    const auto endpoint = c.reply.has_value() ? server.emplace (*c.reply).root() : LocalHttpServer::refusingRoot();

    // Runs the check on this thread, and does so although the test never switches checks on: that
    // switch holds back startUpdateCheck(), not this call.
    const auto result = CheckUpdatesThread::runCheck (config (endpoint));

    EXPECT_EQ (result.requested, c.requests);

    if (server.has_value())
    {
        const auto lines = server->requestLines();
        // An ASSERT, because lines[0] is read next. For a check held back by the markers, the
        // count proves that nothing reached the server.
        ASSERT_EQ (lines.size(), c.requests ? 1u : 0u);

        if (c.requests)
            EXPECT_EQ (lines[0], knownRequestLine);
    }

    if (c.markerTimeAfter.has_value())
        EXPECT_EQ (checkedMarker.getLastModificationTime().toMilliseconds(), *c.markerTimeAfter);
    else
        EXPECT_FALSE (checkedMarker.exists());

    EXPECT_EQ (result.updateAvailable, c.linkPath.has_value());

    // The expected link keeps blanks and line ends as they came. Trimming them is left to
    // linkSafeToOpen().
    if (c.linkPath.has_value())
        EXPECT_EQ (result.updateUrl, siteRoot + juce::String::fromUTF8 (c.linkPath->data(), int (c.linkPath->size())));
    else
        EXPECT_EQ (result.updateUrl, juce::String());
}

// The names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P (UpdateCheck, UpdateCheckCase, ::testing::ValuesIn (cases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (UpdateCheck, TheRequestCarriesTheDigestOfTheLibraryFile)
{
    LocalHttpServer server (answer (""));

    // A library that cannot be read does not stop the check: the request goes out with 32 zeros in
    // the digest's place. An empty file can be read and has a real MD5.
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        const char* digest;
    } files[] = {
        { "empty", [] (const juce::File& f) { f.create(); }, "D41D8CD98F00B204E9800998ECF8427E" },
        { "missing", [] (const juce::File&) {}, "00000000000000000000000000000000" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "00000000000000000000000000000000" },
    };

    size_t requests = 0;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.what);
        // The previous round left a marker at the same fixed time, which would hold this request
        // back.
        checkedMarker.deleteFile();
        auto settings = config (server.root());
        settings.libraryFile = folder.getNonexistentChildFile ("other", ".so");
        file.make (settings.libraryFile);

        CheckUpdatesThread::runCheck (settings);
        const auto lines = server.requestLines();
        // The server keeps the lines of earlier rounds, so the expected count grows by one each
        // time and the newest line is the last.
        ASSERT_EQ (lines.size(), ++requests);
        EXPECT_EQ (lines.back(), "GET /internal/check_update/" + juce::String (file.digest) + " HTTP/1.1");
    }
}

TEST_F (UpdateCheck, StartsOnlyWhenSwitchedOnAndOnlyOnce)
{
    LocalHttpServer server (answer (positive));
    CheckUpdatesThread checker;
    checker.setConfigForTests (config (server.root()));

    // Tools and tests link the engine without asking the network.
    EXPECT_FALSE (CheckUpdatesThread::areChecksEnabled());
    // With checks off, this start does nothing and does not use up the single start either: the
    // loop below still gets its one check.
    checker.startUpdateCheck();
    checker.waitForCheck();
    EXPECT_TRUE (server.requestLines().empty());

    CheckUpdatesThread::setChecksEnabled (true);

    for (int start = 0; start < 3; ++start)
    {
        checkedMarker.deleteFile(); // so that only the started flag can hold a second check back
        checker.startUpdateCheck();
        checker.waitForCheck();
    }

    EXPECT_EQ (server.requestLines(), std::vector<juce::String>{ knownRequestLine });
    EXPECT_TRUE (checker.isUpdateAvailable());
    EXPECT_EQ (checker.getUpdateUrl(), siteRoot + "downloads/tavo-1.1.html");
}

TEST_F (UpdateCheck, AnEndlessAnswerHoldsUpNeitherTheWaiterNorTheUnload)
{
    LocalHttpServer server (endless());
    CheckUpdatesThread::setChecksEnabled (true);

    // The endpoint never finishes its answer: each step below hangs if it
    // waits for it. A watchdog fails the test then, a minute on.
    constexpr std::chrono::seconds farAboveAnyRun{ 60 };

    {
        auto settings = config (server.root());
        // A time-out of 0.3 s against a watchdog of 60 s leaves slow machines ample room.
        settings.timeoutMs = 300;
        CheckUpdatesThread checker;
        checker.setConfigForTests (settings);
        checker.startUpdateCheck();
        ASSERT_TRUE (server.waitForRequests (1));

        {
            const Testing::Watchdog watchdog ("the check's 300 ms time-out", farAboveAnyRun);
            checker.waitForCheck();
        }

        // The wait ended because the check gave up, so its thread is gone and the "UPDATE:"
        // already received does not count.
        EXPECT_FALSE (checker.isThreadRunning());
        EXPECT_FALSE (checker.isUpdateAvailable());
    }

    {
        // Otherwise the marker of the first check would keep the second from asking.
        checkedMarker.deleteFile();
        auto settings = config (server.root());
        settings.timeoutMs = 3600 * 1000;
        // Held by pointer so that reset() can destroy the checker in the middle of its check, with
        // the watchdog already running.
        auto checker = std::make_unique<CheckUpdatesThread>();
        checker->setConfigForTests (settings);
        checker->startUpdateCheck();
        // Counts both checks, as the server is the same. The request must have arrived before the
        // checker goes, or nothing would be under way to interrupt.
        ASSERT_TRUE (server.waitForRequests (2));

        const Testing::Watchdog watchdog ("unloading during a check with an hour's time-out", farAboveAnyRun);
        checker.reset();
    }
}

TEST_F (UpdateCheck, OneCheckPerProcessHoweverOftenTheMasterRestarts)
{
    LocalHttpServer server (answer (positive));
    auto& checker = CheckUpdatesThread::getInstance();
    checker.startOverForTests(); // earlier tests in this process may have checked
    checker.setConfigForTests (config (server.root()));
    CheckUpdatesThread::setChecksEnabled (true);

    Testing::enterHost ({});
    auto& master = TavoMaster::getInstance();
    // The master runs its own thread here, and the check is started from there, not by the test.
    master.setAutomaticThread (true);

    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE (run);
        checkedMarker.deleteFile(); // so that only the started flag can hold a second check back

        auto processor = std::make_unique<TavoAudioProcessor>();

        // An open editor that the master counts proves that a step of this run has passed.
        processor->link().setEditorOpen (true);
        ASSERT_TRUE (Testing::dispatchUntil ([&] { return master.getEditorsOpen() == 1; }, 5000));
        processor->link().setEditorOpen (false);
        // Waits for the count to fall again, so that a 1 seen in the next run comes from that
        // run's editor.
        ASSERT_TRUE (Testing::dispatchUntil ([&] { return master.getEditorsOpen() == 0; }, 5000));

        // The first run's check answers; later runs make none.
        ASSERT_TRUE (Testing::dispatchUntil ([&] { return checker.isUpdateAvailable(); }, 5000));
        processor.reset();

        // Destroying the only instance stops both threads before reset() returns. The result of
        // the check stays available to later runs.
        EXPECT_FALSE (master.isThreadRunning());
        EXPECT_FALSE (checker.isThreadRunning());
        EXPECT_TRUE (checker.isUpdateAvailable());
    }

    EXPECT_EQ (server.requestLines(), std::vector<juce::String>{ knownRequestLine });
    EXPECT_EQ (checker.getUpdateUrl(), siteRoot + "downloads/tavo-1.1.html");
}
} // namespace Tavo

namespace Tavo
{
TEST_F (UpdateCheck, ClosingTheLastInstanceNeverWaitsForASlowEndpoint)
{
    LocalHttpServer server (endless());
    auto settings = config (server.root());
    settings.timeoutMs = 3600 * 1000; // far beyond the watchdog below
    auto& checker = CheckUpdatesThread::getInstance();
    checker.startOverForTests(); // earlier tests in this process may have checked
    checker.setConfigForTests (settings);
    CheckUpdatesThread::setChecksEnabled (true);

    Testing::enterHost ({});
    TavoMaster::getInstance().setAutomaticThread (true);

    auto processor = std::make_unique<TavoAudioProcessor>();
    // Makes sure the check is waiting for the rest of an answer when the instance closes.
    ASSERT_TRUE (server.waitForRequests (1));

    {
        const Testing::Watchdog watchdog ("closing the last instance during a check", std::chrono::seconds (60));
        processor.reset(); // the host closes its session
    }

    EXPECT_FALSE (checker.isThreadRunning());
    EXPECT_FALSE (checker.isUpdateAvailable());
}

// The last instance closed before the check asked: nothing is asked, and
// the marker is left as it was, so that the next session checks.
TEST_F (UpdateCheck, ACheckCancelledBeforeItAsksLeavesTheMarkerAlone)
{
    LocalHttpServer server (answer ("UPDATE:downloads/tavo-1.1.html"));
    auto& checker = CheckUpdatesThread::getInstance();
    checker.startOverForTests();
    checker.setConfigForTests (config (server.root()));
    CheckUpdatesThread::setChecksEnabled (true);

    // The cancel comes before the start and still holds for it. The marker is therefore written
    // only when a check goes on to ask, not when it is started.
    checker.cancelCheck();
    checker.startUpdateCheck();
    checker.waitForCheck();

    EXPECT_FALSE (checkedMarker.exists());
    EXPECT_TRUE (server.requestLines().empty());
    EXPECT_FALSE (checker.isUpdateAvailable());
}

// The desktop opens a link through a shell, inside double quotes: what the
// endpoint answers must reach it as a link, never as a command.
TEST (UpdateLink, WhatTheEndpointAnswersReachesTheDesktopAsALinkAlone)
{
    const std::string site = "https://example.com/";
    // Between them the paths hold the characters a shell still interprets inside double quotes,
    // along with blanks, line ends and a non-ASCII letter.
    const char* const hostile[] = {
        "x/$(touch${IFS}/tmp/p)", "x/`id`", "x/\\\"; id; \\\"", "x/a b\r\n", "x/?v=$(id)#$(id)", "x/\xC3\xA9",
    };

    for (const auto* path : hostile)
    {
        // Looks at the text after juce::URL has parsed it and put it together again, since that
        // step could undo or repeat the escaping.
        const auto opened = juce::URL (linkSafeToOpen (site + path)).toString (true).toStdString();
        EXPECT_EQ (opened.find_first_of ("$`\"\\ \r\n"), std::string::npos) << path << " opens as " << opened;
        // rfind with position 0 matches only at the start: the link must still lead to the site.
        EXPECT_EQ (opened.rfind (site, 0), 0u) << opened;
    }

    const std::string plain = site + "downloads/tavo-1.1.html?v=1.1&os=linux#notes";
    // The counterpart: the characters ?, =, & and # give an ordinary link its structure and must
    // come through unescaped.
    EXPECT_EQ (juce::URL (linkSafeToOpen (plain)).toString (true).toStdString(), plain);

    // An answer's closing line end and blanks are no part of the link.
    for (const auto* closing : { "\n", "\r\n", " \r\n", "  " })
        EXPECT_EQ (linkSafeToOpen (site + "downloads/tavo-1.1.html" + closing).toStdString(),
                   site + "downloads/tavo-1.1.html")
            << closing;
}
} // namespace Tavo
