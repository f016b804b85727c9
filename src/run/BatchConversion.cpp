#include "run/BatchConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "files/LineReader.h"
#include "files/RunError.h"
#include "platform/posix/PosixFileSystem.h"
#include "run/BufferedLineWriter.h"
#include "run/ConversionRun.h"
#include "run/FailureWords.h"
#include "run/RunState.h"
#include "translation/BlockDispatcher.h"
#include "translation/BlockRewriter.h"
#include "translation/HeaderTranslator.h"

namespace {

FileSystem::Identity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

int openRetrying(const char* name, int flags) {
    int descriptor;
    do {
        descriptor = ::open(name, flags | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Why a block of the run could not be converted, with its line number.
std::string wordsForBlock(int number, std::string_view block, std::uint64_t lineNumber) {
    const std::string line = std::to_string(lineNumber);
    if (block.find("DFS") != std::string_view::npos) {
        std::string words = "a header block that cannot be translated at line " + line;
        if (number == ErrorNumber::IllegalArgument) words += " (it needs three commas)";
        if (number == ErrorNumber::Overflow) words += " (its program number does not fit a subprogram)";
        return words;
    }
    return "a block that cannot be converted at line " + line + " (error " + std::to_string(number) + ")";
}

BatchConversion::Outcome failed(std::string words, Text outputName = {}) {
    return {false, std::move(outputName), std::move(words)};
}

}  // namespace

BatchConversion::BatchConversion(std::string_view subprogramMode) : subprogramMode_(subprogramMode) {}

BatchConversion::Outcome BatchConversion::convertFile(const std::string& inputName) {
    const int input = openRetrying(inputName.c_str(), O_RDONLY);
    if (input < 0) return failed(FailureWords::forOpening(errno, inputName));
    struct stat inputStatus {};
    if (::fstat(input, &inputStatus) != 0 || S_ISDIR(inputStatus.st_mode)) {
        const int code = S_ISDIR(inputStatus.st_mode) ? EISDIR : errno;
        ::close(input);
        return failed(FailureWords::forErrno(code));
    }
    const FileSystem::Identity inputIdentity = identityOf(inputStatus);
    const Text outputName = ConversionRun::makeOutputName(inputName);

    // Look before opening, so that even an input that may not be written
    // to is refused for what it is.
    struct stat outputStatus {};
    if (::stat(outputName.c_str(), &outputStatus) == 0) {
        std::string refused = refusal(inputIdentity, identityOf(outputStatus), outputName);
        if (!refused.empty()) {
            ::close(input);
            return failed(std::move(refused), outputName);
        }
    }
    // Opened without emptying it, and emptied only once the open file is
    // known to be another file than the input: a link made in between
    // cannot turn the output into the input.
    const int output = openRetrying(outputName.c_str(), O_WRONLY | O_CREAT);
    if (output < 0) {
        const int code = errno;
        ::close(input);
        return failed("cannot create " + outputName + ": " + FailureWords::forCreating(code), outputName);
    }
    std::string failure;
    if (::fstat(output, &outputStatus) != 0) {
        failure = "cannot create " + outputName + ": " + FailureWords::forErrno(errno);
    } else {
        failure = refusal(inputIdentity, identityOf(outputStatus), outputName);
        if (failure.empty() && S_ISREG(outputStatus.st_mode) && ::ftruncate(output, 0) != 0) {
            failure = "cannot create " + outputName + ": " + FailureWords::forErrno(errno);
        }
    }
    if (failure.empty()) {
        written_.push_back({identityOf(outputStatus), inputName});
        // Only a regular file has a size to go by; a named pipe or a device
        // ends where its data end.
        const std::uint64_t inputSize =
            S_ISREG(inputStatus.st_mode) ? static_cast<std::uint64_t>(inputStatus.st_size) : LineReader::unknownSize;
        failure = convert(input, inputSize, output, outputName);
        // A file system may report a failed write only when the file is closed.
        if (::close(output) != 0 && failure.empty()) {
            failure = "cannot write " + outputName + ": " + FailureWords::forErrno(errno);
        }
    } else {
        ::close(output);
    }
    ::close(input);
    if (!failure.empty()) return failed(std::move(failure), outputName);
    return {true, outputName, {}};
}

BatchConversion::Outcome BatchConversion::convertStream(int input, int output) {
    struct stat inputStatus {};
    struct stat outputStatus {};
    if (::fstat(input, &inputStatus) == 0 && ::fstat(output, &outputStatus) == 0 && S_ISREG(inputStatus.st_mode) &&
        identityOf(inputStatus) == identityOf(outputStatus)) {
        return failed("the output would overwrite the input");
    }
    // A stream has no size to go by: it ends where its data end.
    std::string failure = convert(input, LineReader::unknownSize, output, "standard output");
    if (!failure.empty()) return failed(std::move(failure));
    return {true, {}, {}};
}

std::string BatchConversion::refusal(const FileSystem::Identity& input, const FileSystem::Identity& output,
                                     const Text& outputName) const {
    if (output == input) return "the output " + outputName + " would overwrite the input";
    const auto earlier = std::find_if(written_.begin(), written_.end(),
                                      [&](const WrittenOutput& done) { return done.identity == output; });
    if (earlier != written_.end()) {
        return "the output " + outputName + " would overwrite the output of " + earlier->inputName;
    }
    return {};
}

std::string BatchConversion::convert(int input, std::uint64_t inputSize, int output, std::string_view outputLabel) {
    RunState state;
    state.subprogramMode = subprogramMode_;
    BufferedLineWriter writer(output);
    HeaderTranslator headerTranslator(writer);
    BlockRewriter rewriter(writer);
    BlockDispatcher dispatcher(headerTranslator, rewriter, writer);

    int readFailure = 0;
    // Every block is filled as far as the data go, since the reader takes
    // a short block for the end of the data and a pipe delivers in pieces.
    auto source = [input, &readFailure](char* into, std::size_t capacity) -> std::size_t {
        std::size_t got = 0;
        while (got < capacity) {
            const ssize_t count = ::read(input, into + got, capacity - got);
            if (count == 0) break;
            if (count < 0) {
                if (errno == EINTR) continue;
                readFailure = errno;
                raiseRunError(PosixFileSystem::numberForErrno(readFailure));
            }
            got += static_cast<std::size_t>(count);
        }
        return got;
    };
    LineReader reader(source, blockSize, inputSize);

    const std::string writeFailed = "cannot write " + std::string(outputLabel) + ": ";
    std::string failure;
    std::string_view block;  // the block being converted, in the reader's buffer
    try {
        reader.start();
        while (!reader.atEnd()) {
            block = {};
            block = reader.nextLine(state.currentBlock);
            ++state.linesRead;
            dispatcher.handleBlock(block, state);
        }
    } catch (const RunError& error) {
        if (readFailure != 0) {
            failure = "read error: " + FailureWords::forErrno(readFailure);
        } else if (writer.failure() != 0) {
            failure = writeFailed + FailureWords::forErrno(writer.failure());
        } else {
            failure = wordsForBlock(error.number(), block, state.linesRead);
        }
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    }
    // The lines converted before a failure are written too.
    try {
        writer.flush();
    } catch (const RunError&) {
        failure += (failure.empty() ? "" : "; ") + writeFailed + FailureWords::forErrno(writer.failure());
    }
    return failure;
}
