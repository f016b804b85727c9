#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/Warning.h"
#include "checks/WarningOptions.h"

// The warnings of a whole call as one SARIF 2.1.0 log, the static-analysis
// results format that code scanning and editors read: one run of this
// program, its rules (every warning, with what it means and why it
// matters), and one result per warning with the file, line and columns of
// the flagged text. Lines are the file's, counted by its LF bytes; columns
// count bytes of the line, from 1, each byte one character in code page
// 866 (the log's default encoding), so one Unicode code point. A file
// named relative to the working folder is a URI relative to %SRCROOT%,
// which the log gives as that folder; a full name is a file URI. Each
// result carries a fingerprint that stays the same from run to run and
// when lines come or go above it. A file that failed is a result of level
// error where the failure has a place in it, and a notification of the
// invocation where it has none; the invocation then did not succeed.
class SarifLog {
public:
    // What names standard input, in place of a file's name.
    static constexpr std::nullopt_t standardInput = std::nullopt;

    // `workingFolder`: the full name of the folder the relative names are
    // in (none when it is not known).
    explicit SarifLog(std::string_view workingFolder = {});
    ~SarifLog();
    SarifLog(const SarifLog&) = delete;
    SarifLog& operator=(const SarifLog&) = delete;

    // The warnings of one file, named as the command line gives it, made
    // whole by FileSystem::fullNameOf (the log holds the name as
    // Escaping::uriReference writes it).
    // Each is of level "error" when the options take it as one.
    void add(std::optional<std::string_view> fileName, const std::vector<ProgramWarning>& warnings,
             const WarningOptions& options);
    // The failure of one file, at `line` and `column` of it (line 0: no place in it).
    void addFailure(std::optional<std::string_view> fileName, std::uint64_t line, std::uint64_t column,
                    std::string_view text);
    // The whole log, followed by a line end.
    std::string text() const;

private:
    struct Results;
    std::unique_ptr<Results> results_;
};
