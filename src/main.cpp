// cc300to850: converts Bosch CC-300 lathe programs into Siemens 850 programs.
// Started with no arguments it is the interactive converter on an 80x25 text
// screen; with arguments it converts files in batch. The entry point only
// builds the parts and connects them.
#include <string>
#include <vector>

#include "engine/BlockTranslation.h"
#include "frontends/cli/CommandLine.h"
#include "frontends/dialogue/Console.h"
#include "frontends/dialogue/ConversionRun.h"
#include "frontends/dialogue/ProgressIndicator.h"
#include "frontends/dialogue/ScreenModel.h"
#include "io/TextFile.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/windows/ConsoleBreak.h"
#include "platform/windows/ConsolePlatform.h"
#include "platform/windows/LoneConsole.h"
#include "platform/windows/SerialPort.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WildcardExpansion.h"
#include "platform/windows/WindowsFileSystem.h"
using Disk = WindowsFileSystem;
using Breaks = ConsoleBreak;
using Terminal = ConsolePlatform;
#else
#include <unistd.h>

#include <array>

#include "platform/posix/BrokenPipe.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/SerialPort.h"
#include "platform/posix/SignalWatch.h"
#include "platform/posix/TerminalPlatform.h"
using Disk = PosixFileSystem;
using Breaks = SignalWatch;
using Terminal = TerminalPlatform;
#endif

namespace {

int convertInBatch(const std::vector<std::string>& arguments, Disk& disk) {
    CommandLine::Request request = CommandLine::parse(arguments);
    CommandLine::ReaderGone readerGone;
#ifdef _WIN32
    // Windows' shells hand wildcards to the program as they were typed.
    request.files = WildcardExpansion::expand(disk, request.files);
#else
    // A standard output whose reader has gone ends the program by SIGPIPE,
    // unless the program was started with that signal ignored.
    if (!BrokenPipe::signalIgnored()) readerGone = BrokenPipe::endBySignal;
#endif
    Breaks breaks;
    // Files on disk are converted by way of temporary files, which a break
    // must not leave behind, and a send stops between two bytes; standard
    // input to standard output needs no such care and keeps the default
    // actions.
    if (request.convertsFiles() || request.usesSerialLine()) {
#ifdef _WIN32
        breaks.install();
#else
        breaks.install(-1);
#endif
    }
    CommandLine commandLine(disk, disk, breaks, readerGone);
    commandLine.connectSerialPorts(&SerialPort::open);
    const int status = commandLine.execute(request);
    // Once the temporary files are gone, a signal that stopped the work (or
    // came after it) ends the program by its default action, so that a
    // shell loop or xargs sees the signal rather than a chosen status.
    breaks.endByRecordedSignal();
    return status;
}

#ifndef _WIN32
// The dialogue's failures before its first screen: nothing has been drawn.
int refuseTheDialogue(const std::string& why) {
    const std::string text = "cc300to850: " + why +
                             ".\nThe dialogue cannot be shown here; convert in batch mode instead, for example\n"
                             "  cc300to850 --main part.iso\n(see cc300to850 --help).\n";
    [[maybe_unused]] const ssize_t ignored = ::write(2, text.data(), text.size());
    return 1;
}
#endif

int converse(Disk& disk, [[maybe_unused]] bool screenClosed) {
    TextFile files(disk);
    ScreenModel screen;
    Terminal terminal;
#ifndef _WIN32
    // As batch mode treats a closed standard output: a failed write.
    if (screenClosed) {
        const std::string text = "cc300to850: write error: bad file descriptor\n";
        [[maybe_unused]] const ssize_t ignored = ::write(2, text.data(), text.size());
        return 1;
    }
    if (const auto why = terminal.whyNoScreen()) return refuseTheDialogue(*why);
#endif
    terminal.start();

    Console console(screen, terminal.keyboard(), terminal.breakFlag(), terminal.display());
#ifndef _WIN32
    // A break gives the terminal back before the output file is closed.
    console.connect(terminal);
#endif
    ConversionRun run(console, files, disk);
    ProgressIndicator progress(console, files);
    BlockTranslation translation(run.output());
    run.connect(progress);
    run.connect(translation);

    const int status = run.execute();
    terminal.finish(screen, run.promptPlace());
#ifndef _WIN32
    // A screen nobody could see is a failed run, however it ended.
    if (terminal.screenFailed()) return 1;
#endif
    return status;
}

}  // namespace

#ifdef _WIN32
// The arguments come as UTF-16, so that any file name reaches the program;
// inside it they are UTF-8 as on Linux. Standard output and standard error
// are binary: a converted program on standard output keeps its bytes, and
// the messages end their lines as they do on Linux.
//
// A program alone on its console window (started by a double-click, a
// shortcut, a file dropped on it) keeps the window open until a key is
// pressed, so that its last message, a usage error or a failure can be
// read; a break, which asked for the end, ends it at once.
int wmain(int argc, wchar_t** argv) {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    Disk disk;
    int status = 0;
    if (argc > 1) {
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i) arguments.push_back(WideText::toUtf8(argv[i]));
        status = convertInBatch(arguments, disk);
    } else {
        status = converse(disk, false);
    }
    if (status != ConsoleBreak::interruptedStatus && LoneConsole::isAlone()) LoneConsole::waitForKey();
    return status;
}
#else
int main(int argc, char** argv) {
    // Closed standard streams are noted before they are filled in, so that
    // batch mode fails rather than write into nothing.
    const std::array<bool, 3> closed = PosixFileSystem::closedStandardDescriptors();
    PosixFileSystem disk(closed);
    TerminalPlatform::keepStandardDescriptorsOpen();
    if (argc > 1) return convertInBatch(std::vector<std::string>(argv + 1, argv + argc), disk);
    return converse(disk, closed[1]);
}
#endif
