// The diagnostics of batch mode as a user's terminal gets them: the
// program's code page 866 text in the locale's characters, UTF-8 or
// KOI8-R (the locale made for the test), and GCC's colours only where
// standard error is a terminal that shows them.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/Koi8rLocale.h"
#include "e2e/TestDirectory.h"
#include "support/posix/RawPseudoTerminal.h"

namespace {

// "дет" and Є in code page 866; KOI8-R has the letters and no Є.
const std::string program = "DFS,P1,T,\r\nN5 X1 \xa4\xa5\xe2\xf2\r\nN9 M30\r\n";

// "env" and its settings for the child. Under the leak checker, the C
// library's locale data that it keeps for good is suppressed; the count of
// suppressions is not printed into the diagnostics compared here.
std::vector<std::string> env() {
    std::vector<std::string> arguments = {"env"};
    if (const char* leaks = std::getenv("LSAN_OPTIONS"); leaks != nullptr) {
        arguments.push_back("LSAN_OPTIONS=" + std::string(leaks) + ":print_suppressions=0");
    }
    return arguments;
}

ChildOutcome checkIn(const TestDirectory& work, const std::vector<std::string>& environment) {
    ChildRequest run;
    run.arguments = env();
    run.arguments.insert(run.arguments.end(), environment.begin(), environment.end());
    run.arguments.insert(run.arguments.end(), {CC300_PROGRAM, "-m", "--check", "p.iso"});
    run.directory = work.path();
    return ChildProcess::run(run);
}

TEST(DiagnosticText, ShowsTheProgramsTextInTheLocalesCharacters) {
    const Koi8rLocale koi8r;
    ASSERT_TRUE(koi8r.made()) << "localedef: " << koi8r.errors();
    TestDirectory work;
    work.write("p.iso", program);
    const struct {
        const char* locale;
        std::string errors;
    } cases[] = {
        {"LC_ALL=C.UTF-8",
         "p.iso:2:7: warning: the byte 'д' outside a comment cannot be sent to a 7-bit ISO control: 'N5 X1 детЄ' "
         "[-Wnon-ascii]\n"
         "    2 | N5 X1 детЄ\n"
         "      |       ^\n"},
        {"LC_ALL=ru_RU.KOI8-R",
         "p.iso:2:7: warning: the byte '\xc4' outside a comment cannot be sent to a 7-bit ISO control: "
         "'N5 X1 \xc4\xc5\xd4\\xf2' [-Wnon-ascii]\n"
         "    2 | N5 X1 \xc4\xc5\xd4<f2>\n"
         "      |       ^\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const ChildOutcome outcome = checkIn(work, {"LOCPATH=" + koi8r.folder(), c.locale});
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.errors, c.errors);
    }
}

// What the child wrote to the terminal, once it has ended.
std::string readAll(int controller) {
    std::string bytes;
    char buffer[4096];
    pollfd ready{controller, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
        const ssize_t got = ::read(controller, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

TEST(DiagnosticText, ColoursOnlyATerminalThatShowsColours) {
    RawPseudoTerminal pty;
    ASSERT_TRUE(pty.available() && pty.raw());
    const std::string terminal = ::ptsname(pty.controller);
    TestDirectory work;
    work.write("p.iso", "DFS,P1,T,\r\nN5 M300\r\n");
    const std::string coloured =
        "\033[01m\033[Kp.iso:2:4:\033[m\033[K \033[01;35m\033[Kwarning: \033[m\033[K"
        "M30 is matched inside a longer number: 'N5 M300' -> 'N5 M30' [\033[01;35m\033[K-Wm30-in-number\033[m\033[K]\n"
        "    2 | N5 \033[01;35m\033[KM300\033[m\033[K\n"
        "      |    \033[01;35m\033[K^~~~\033[m\033[K\n";
    const std::string plain =
        "p.iso:2:4: warning: M30 is matched inside a longer number: 'N5 M300' -> 'N5 M30' [-Wm30-in-number]\n"
        "    2 | N5 M300\n"
        "      |    ^~~~\n";
    const struct {
        const char* label;
        std::vector<std::string> environment;
        std::vector<std::string> options;
        bool onTerminal;
        std::string errors;
    } cases[] = {
        {"a terminal", {"TERM=xterm"}, {}, true, coloured},
        {"NO_COLOR", {"TERM=xterm", "NO_COLOR=1"}, {}, true, plain},
        {"a dumb terminal", {"TERM=dumb"}, {}, true, plain},
        {"a pipe", {"TERM=xterm"}, {}, false, plain},
        {"a pipe, --color=always", {"TERM=dumb"}, {"--color=always"}, false, coloured},
        {"a terminal, -fdiagnostics-color=never",
         {"TERM=xterm"},
         {"--color", "-fdiagnostics-color=never"},
         true,
         plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ChildRequest run;
        // An empty NO_COLOR is no NO_COLOR, whatever the tests' own says.
        run.arguments = env();
        run.arguments.emplace_back("NO_COLOR=");
        run.arguments.insert(run.arguments.end(), c.environment.begin(), c.environment.end());
        // On the terminal, standard error alone goes to it.
        if (c.onTerminal) run.arguments.insert(run.arguments.end(), {"sh", "-c", "exec \"$@\" 2>" + terminal, "sh"});
        run.arguments.insert(run.arguments.end(), {CC300_PROGRAM, "-m", "--check"});
        run.arguments.insert(run.arguments.end(), c.options.begin(), c.options.end());
        run.arguments.emplace_back("p.iso");
        run.directory = work.path();
        const ChildOutcome outcome = ChildProcess::run(run);
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status, 1) << outcome.errors;
        EXPECT_EQ(c.onTerminal ? readAll(pty.controller) : outcome.errors, c.errors);
    }
}

}  // namespace
