#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks/Warning.h"
#include "checks/WarningOptions.h"

// The warnings of a whole call as one SARIF 2.1.0 log, the static-analysis
// results format that code scanning and editors read: one run of this
// program, its rules (every warning, with its help text), and one result
// per warning with the file, line and column. Columns count bytes of the
// input, one code point each in code page 866.
class SarifLog {
public:
    SarifLog();
    ~SarifLog();
    SarifLog(const SarifLog&) = delete;
    SarifLog& operator=(const SarifLog&) = delete;

    // The warnings of one file, named as given on the command line (the
    // log holds the name as Escaping::uriReference writes it).
    // Each is of level "error" when the options take it as one.
    void add(std::string_view fileName, const std::vector<ProgramWarning>& warnings, const WarningOptions& options);
    // The whole log, followed by a line end.
    std::string text() const;

private:
    struct Results;
    std::unique_ptr<Results> results_;
};
