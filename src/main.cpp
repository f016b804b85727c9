// cc300to850: converts Bosch CC-300 lathe programs into Siemens 850 programs.
// Started with no arguments it is the interactive converter on an 80x25 text
// screen; with arguments it converts files in batch. The entry point only
// builds the parts and connects them.
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/ScreenModel.h"
#include "files/TextFile.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/SignalWatch.h"
#include "platform/posix/TerminalPlatform.h"
#include "run/BlockTranslation.h"
#include "run/ChannelLineWriter.h"
#include "run/CommandLine.h"
#include "run/ConversionRun.h"
#include "run/ProgressIndicator.h"

namespace {

int convertInBatch(const std::vector<std::string>& arguments, PosixFileSystem& disk) {
    const CommandLine::Request request = CommandLine::parse(arguments);
    SignalWatch breaks;
    // Files on disk are converted by way of temporary files, which a break
    // must not leave behind; standard input to standard output needs no
    // such care and keeps the signals' default actions.
    if (request.convertsFiles()) breaks.install(-1);
    CommandLine commandLine(disk, breaks);
    const int status = commandLine.execute(request);
    // A signal that ends a program by its default action does so once the
    // temporary files are gone.
    breaks.endByRecordedSignal();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Closed standard streams are noted before they are filled in, so that
    // batch mode fails rather than write into nothing.
    PosixFileSystem disk(PosixFileSystem::closedStandardDescriptors());
    TerminalPlatform::keepStandardDescriptorsOpen();
    if (argc > 1) return convertInBatch(std::vector<std::string>(argv + 1, argv + argc), disk);

    TextFile files(disk);
    ScreenModel screen;
    TerminalPlatform terminal;
    terminal.start();

    Console console(screen, terminal.keyboard(), terminal.breakFlag(), terminal.display());
    ConversionRun run(console, files);
    ProgressIndicator progress(console, files);
    ChannelLineWriter output(files, ConversionRun::outputChannel);
    BlockTranslation translation(output);
    run.connect(progress);
    run.connect(translation);

    const int status = run.execute();
    terminal.finish(screen);
    return status;
}
