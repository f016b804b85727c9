#include "report/SarifLog.h"

#include <array>
#include <initializer_list>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/Escaping.h"

namespace {

using Json = nlohmann::ordered_json;

// The base of the relative URIs, as code scanning names a checkout's root.
constexpr const char* sourceRoot = "%SRCROOT%";
// The name of the fingerprint; a new way of making it gets a new version.
constexpr const char* fingerprintName = "cc300to850/v1";

// What each warning means and why it matters, in the warnings' order.
constexpr std::array<std::string_view, Warnings::count> fullDescriptions = {
    "In a subprogram, a block holding M30 that the G64 rule or the feed rule takes is changed by that rule "
    "only, so its M30 stays instead of becoming M17. On the control M30 ends the main program: the calling "
    "program stops where the subprogram should have returned to it.",
    "No block of the subprogram reaches the program-end rule, and none holds an M17 of its own, so the "
    "converted subprogram has no M17. Without it the control does not return to the calling program at the "
    "subprogram's end.",
    "The feed rule matches F5000 inside a longer number and changes only those five characters: F50000 "
    "becomes F10000 and F5000.5 becomes F1000.5, so the machine moves at another feed than the one written. "
    "F5000. and F5000.0 become F1000. and F1000.0, as meant, and are not reported.",
    "The feed rule changes only the first F5000 of a block: a second F5000 in the same block reaches the "
    "control as it stands, a feed the conversion was meant to replace.",
    "The program-end rule matches M30 inside a longer number: M300 becomes M30 in a main program and M17 in a "
    "subprogram, so the program ends where another M function was written. M30. and M30.0 are M30 and are "
    "not reported.",
    "The program-end rule drops everything after the first M30 of its block: N900 M30 M05 loses its M05. "
    "The words written after the M30 never reach the control.",
    "The first M30 of a block stands in a comment, and the program-end rule cuts the block there all the "
    "same: the comment is left open and the rest of the block is lost, which the control may reject.",
    "The message rule takes the text from the block's 5th character on, wherever MSG stands: N10 MSG TEXT "
    "becomes (MSG TEXT) and loses its block number, and whatever stood before the 5th character is lost.",
    "The run's first Z, where G64 is put, stands in a comment or a word rather than in a Z address, or in a "
    "block that block skip (/) leaves out. Continuous-path mode then never reaches the control (with block "
    "skip on, for the latter), and the program runs without it.",
    "A header comment or a message that holds parentheses gives nested parentheses, such as ((A)), in the "
    "output. Many controls reject a block with a comment inside a comment.",
    "The program has no DFS block, so the output has no % MPF or % SPF header line, from which the control "
    "learns the program's kind and number.",
    "The program holds a second DFS block, which the header rule turns into a second % MPF or % SPF line "
    "inside the output; the control takes it for the start of another program.",
    "The header's program number is not a whole number: a subprogram gets the number it is read as (% SPF 0 "
    "for one that is no number at all), a main program an empty number. The program is stored on the "
    "control under another number than the one written.",
    "Two files of the call get the same header line (P1001 and P101 both give % SPF 101): loaded onto the "
    "control, one program overwrites the other.",
    "The rules match DFS, MSG, F5000, M30 and Z in capitals only: a lower-case dfs, msg, f5000, m30 or z is "
    "left as it stands, and the block is not converted.",
    "A block of a single character is dropped from the output: a lone letter or digit, such as M or Z, is "
    "lost, and with it what it was meant to do.",
    "A Ctrl-Z byte ends the data: everything after it is left out of the output and never reaches the "
    "control (blanks, line ends, NUL padding and a lone % behind it are no loss and are not reported).",
    "A byte above 127 stands outside a comment: a control that reads 7-bit ISO code cannot take it, so the "
    "transfer fails there or the byte arrives as another character.",
};

// FNV-1a over the parts, each ended by a NUL byte so that no two lists of
// parts run together into the same bytes.
std::uint64_t hashOf(std::initializer_list<std::string_view> parts) {
    std::uint64_t hash = 0xcbf29ce484222325U;
    auto take = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3U;
    };
    for (const std::string_view part : parts) {
        for (const char byte : part) take(static_cast<unsigned char>(byte));
        take(0);
    }
    return hash;
}

std::string hexadecimal(std::uint64_t value) {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string written(16, '0');
    for (std::size_t at = written.size(); at-- > 0; value >>= 4U) written[at] = digits[value & 0xFU];
    return written;
}

bool isSeparator(char byte) {
#ifdef _WIN32
    return byte == '/' || byte == '\\';
#else
    return byte == '/';
#endif
}

// A relative name without its "." segments and doubled separators, the
// same file however it was written: ./a.iso and a.iso are one artifact.
std::string plainRelative(std::string_view name) {
    std::string plain;
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t end = at;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string_view segment = name.substr(at, end - at);
        if (!segment.empty() && segment != ".") {
            if (!plain.empty()) plain.push_back('/');
            plain.append(segment);
        }
        at = end + 1;
    }
    return plain.empty() ? std::string(name) : plain;
}

// Where a file's results are: standard input as "-", a file of the
// working folder relative to %SRCROOT%, any other by its file URI.
Json artifactLocation(std::optional<std::string_view> name) {
    Json location;
    if (!name) {
        location["uri"] = "-";
        return location;
    }
    std::string uri = Escaping::uriReference(*name);
    if (uri.starts_with("file:")) {
        location["uri"] = std::move(uri);
        return location;
    }
    location["uri"] = Escaping::uriReference(plainRelative(*name));
    location["uriBaseId"] = sourceRoot;
    return location;
}

Json region(std::uint64_t line, std::uint64_t column, std::uint64_t length) {
    Json place;
    place["startLine"] = line;
    place["startColumn"] = column;
    // The flagged text never reaches past its line: a block holds no LF.
    place["endLine"] = line;
    place["endColumn"] = column + length;
    return place;
}

}  // namespace

struct SarifLog::Results {
    Json list = Json::array();
    Json notifications = Json::array();
    bool failed = false;
    std::string workingFolder;
    // How many results of each key came before, for the occurrence that
    // tells equal ones apart.
    std::unordered_map<std::uint64_t, std::size_t> occurrences;

    // The fingerprint of a result whose rule, file and text are these: the
    // same from run to run, whatever lines come or go around it, and told
    // from an equal one by its place among them.
    Json fingerprint(std::string_view rule, const Json& location, std::string_view text) {
        const std::uint64_t key =
            hashOf({rule, location.value("uriBaseId", std::string()), location.at("uri").get<std::string>(), text});
        const std::size_t occurrence = ++occurrences[key];
        Json fingerprints;
        fingerprints[fingerprintName] = hexadecimal(key) + ":" + std::to_string(occurrence);
        return fingerprints;
    }
};

SarifLog::SarifLog(std::string_view workingFolder) : results_(std::make_unique<Results>()) {
    results_->workingFolder = workingFolder;
}

SarifLog::~SarifLog() = default;

void SarifLog::add(std::optional<std::string_view> fileName, const std::vector<ProgramWarning>& warnings,
                   const WarningOptions& options) {
    const Json artifact = artifactLocation(fileName);
    for (const ProgramWarning& warning : warnings) {
        const std::string_view rule = Warnings::info(warning.warning).name;
        Json result;
        result["ruleId"] = rule;
        result["ruleIndex"] = static_cast<int>(warning.warning);
        result["level"] = options.failsWith(warning.warning) ? "error" : "warning";
        result["message"]["text"] = warning.text;
        Json location;
        location["physicalLocation"]["artifactLocation"] = artifact;
        location["physicalLocation"]["region"] = region(warning.line, warning.column, warning.length);
        result["locations"] = Json::array({location});
        if (warning.note) {
            // The earlier file that the warning speaks of.
            Json related;
            related["id"] = 1;
            related["physicalLocation"]["artifactLocation"] = artifactLocation(warning.note->input);
            related["physicalLocation"]["region"] =
                region(warning.note->line, warning.note->column, warning.note->length);
            related["message"]["text"] = warning.note->text;
            result["relatedLocations"] = Json::array({related});
        }
        // The block, not its line: a block put in above leaves it alone.
        result["partialFingerprints"] = results_->fingerprint(rule, artifact, warning.block);
        results_->list.push_back(std::move(result));
    }
}

void SarifLog::addFailure(std::optional<std::string_view> fileName, std::uint64_t line, std::uint64_t column,
                          std::string_view text) {
    results_->failed = true;
    const Json artifact = artifactLocation(fileName);
    Json location;
    location["physicalLocation"]["artifactLocation"] = artifact;
    Json entry;
    entry["level"] = "error";
    entry["message"]["text"] = text;
    if (line == 0) {
        entry["locations"] = Json::array({location});
        results_->notifications.push_back(std::move(entry));
        return;
    }
    // The place of a failure is one byte.
    location["physicalLocation"]["region"] = region(line, column, 1);
    entry["locations"] = Json::array({location});
    entry["partialFingerprints"] = results_->fingerprint("error", artifact, text);
    results_->list.push_back(std::move(entry));
}

std::string SarifLog::text() const {
    Json rules = Json::array();
    for (const WarningInfo& info : Warnings::all()) {
        Json rule;
        rule["id"] = info.name;
        rule["shortDescription"]["text"] = info.help;
        rule["fullDescription"]["text"] = fullDescriptions[static_cast<std::size_t>(info.warning)];
        rule["help"]["text"] = info.help;
        rule["defaultConfiguration"]["level"] = "warning";
        rules.push_back(std::move(rule));
    }
    Json run;
    run["tool"]["driver"]["name"] = "cc300to850";
    run["tool"]["driver"]["version"] = CC300_VERSION;
    run["tool"]["driver"]["rules"] = std::move(rules);
    Json invocation;
    invocation["executionSuccessful"] = !results_->failed;
    if (!results_->notifications.empty()) invocation["toolExecutionNotifications"] = results_->notifications;
    run["invocations"] = Json::array({std::move(invocation)});
    const std::string folder = Escaping::uriReference(results_->workingFolder);
    if (folder.starts_with("file:")) {
        run["originalUriBaseIds"][sourceRoot]["uri"] = folder.ends_with('/') ? folder : folder + "/";
    }
    // Each byte of a program is one character of code page 866.
    run["defaultEncoding"] = "IBM866";
    run["columnKind"] = "unicodeCodePoints";
    run["results"] = results_->list;
    Json log;
    log["$schema"] = "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
    log["version"] = "2.1.0";
    log["runs"] = Json::array({std::move(run)});
    // The texts are UTF-8 already; any other byte is replaced rather than
    // stopping the log.
    return log.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
