// cc300to850: converts Bosch CC-300 lathe programs into Siemens 850 programs.
// Started with no arguments it is the interactive converter on an 80x25 text
// screen; with arguments it converts files in batch. The entry point only
// builds the parts and connects them.
#include "console/Console.h"
#include "console/ScreenModel.h"
#include "files/TextFile.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/TerminalPlatform.h"
#include "run/ChannelLineWriter.h"
#include "run/CommandLine.h"
#include "run/ConversionRun.h"
#include "run/ProgressIndicator.h"
#include "translation/BlockDispatcher.h"
#include "translation/BlockRewriter.h"
#include "translation/HeaderTranslator.h"

int main(int argc, char** argv) {
    TerminalPlatform::keepStandardDescriptorsOpen();
    if (argc > 1) return runCommandLine(argc, argv);

    PosixFileSystem disk;
    TextFile files(disk);
    ScreenModel screen;
    TerminalPlatform terminal;
    terminal.start();

    Console console(screen, terminal.keyboard(), terminal.breakFlag(), terminal.display(), files);
    ConversionRun run(console, files);
    ProgressIndicator progress(console, files);
    ChannelLineWriter output(files, ConversionRun::outputChannel);
    HeaderTranslator headerTranslator(output);
    BlockRewriter rewriter(output);
    BlockDispatcher dispatcher(headerTranslator, rewriter, output);
    run.connect(progress);
    run.connect(dispatcher);

    const int status = run.execute();
    terminal.finish(screen);
    return status;
}
