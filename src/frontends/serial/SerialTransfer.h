#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/WarningOptions.h"
#include "core/Escaping.h"
#include "core/ProgramKind.h"
#include "engine/BreakFlag.h"
#include "frontends/serial/ProgramReceiver.h"
#include "frontends/serial/SerialLine.h"
#include "frontends/serial/SerialProfile.h"
#include "frontends/serial/TransferProgress.h"
#include "io/FileSystem.h"

// The serial front end of the command line: programs sent to a control's
// port, and received from it. A program to send is a converted one as it
// is on disk, or an input converted on the way (with a kind), through the
// conversion engine with the warnings and failures of batch mode; it goes
// whole or not at all. A program received is saved as a new file named by
// its header in the chosen folder, never over an existing file, and with a
// kind a received CC-300 program is converted at once beside it. After a
// send, --verify receives the program back and compares.
class SerialTransfer {
public:
    struct Settings {
        SerialProfile profile;
        std::string port;
        std::optional<ProgramKind> convertAs;  // convert each file (or each received CC-300 program)
        std::optional<WarningOptions> warnings;
        std::string folder = ".";  // where received programs are saved
        bool verify = false;
        bool progress = false;              // a progress line on standard error
        TransferProgress::Columns columns;  // the width of standard error, a terminal, for the progress line
        // The characters the user's terminal shows names in, as batch
        // mode's reports show them.
        Escaping::NameCharacters names;
    };

    struct Channels {
        std::function<void(std::string_view)> print;     // standard output
        std::function<void(std::string_view)> complain;  // standard error
    };

    SerialTransfer(FileSystem& files, const BreakFlag& breaks, Settings settings, Channels channels)
        : files_(files), breaks_(breaks), settings_(std::move(settings)), channels_(std::move(channels)) {}

    // Each carries out the whole call on the open port and returns the exit
    // status: 0, 1 when anything failed or differed, or the break's status.
    int send(SerialLine& line, const std::vector<std::string>& files);
    int receive(SerialLine& line);

private:
    // The blocks to send of a file, or nothing when it cannot be sent (and
    // then the reason has been told).
    std::optional<std::vector<std::string>> blocksOf(const std::string& file);
    std::optional<std::vector<std::string>> convertedBlocks(const std::string& file, ProgramKind kind);
    std::optional<std::vector<std::string>> storedBlocks(const std::string& file);
    bool save(const std::vector<std::string>& blocks, const std::string& name);
    int readBack(SerialLine& line, const std::vector<std::string>& sent, const std::string& file);
    // A name as the messages show it.
    std::string shown(std::string_view name) const;
    void fail(std::string_view subject, std::string_view words);
    // A progress line from now on, when the settings ask for one.
    void startProgress();
    void clearProgress();
    // A progress line for a reception, from its first byte on.
    ProgramReceiver::Progress receptionProgress(std::string what);

    FileSystem& files_;
    const BreakFlag& breaks_;
    Settings settings_;
    Channels channels_;
    std::optional<TransferProgress> progress_;
};
