#include "report/SarifLog.h"

#include <nlohmann/json.hpp>

struct SarifLog::Results {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
};

SarifLog::SarifLog() : results_(std::make_unique<Results>()) {}

SarifLog::~SarifLog() = default;

std::string SarifLog::uriOf(std::string_view fileName) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string uri;
    std::string path(fileName);
    for (char& byte : path) {
        if (byte == '\\') byte = '/';
    }
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (path.starts_with('/')) {
        uri = "file://";
    } else if (drive) {
        uri = "file:///";
    }
    for (std::size_t at = 0; at < path.size(); ++at) {
        const auto byte = static_cast<unsigned char>(path[at]);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                           byte == '/' || (drive && at == 1);
        if (plain) {
            uri.push_back(static_cast<char>(byte));
        } else {
            uri.push_back('%');
            uri.push_back(hex[byte >> 4U]);
            uri.push_back(hex[byte & 0xFU]);
        }
    }
    return uri;
}

void SarifLog::add(std::string_view fileName, const std::vector<ProgramWarning>& warnings, bool asErrors) {
    for (const ProgramWarning& warning : warnings) {
        nlohmann::ordered_json result;
        result["ruleId"] = Warnings::info(warning.warning).name;
        result["ruleIndex"] = static_cast<int>(warning.warning);
        result["level"] = asErrors ? "error" : "warning";
        result["message"]["text"] = warning.text;
        nlohmann::ordered_json location;
        location["physicalLocation"]["artifactLocation"]["uri"] = uriOf(fileName);
        location["physicalLocation"]["region"]["startLine"] = warning.line;
        location["physicalLocation"]["region"]["startColumn"] = warning.column;
        result["locations"] = nlohmann::ordered_json::array({location});
        results_->list.push_back(std::move(result));
    }
}

std::string SarifLog::text() const {
    nlohmann::ordered_json rules = nlohmann::ordered_json::array();
    for (const WarningInfo& info : Warnings::all()) {
        nlohmann::ordered_json rule;
        rule["id"] = info.name;
        rule["shortDescription"]["text"] = info.help;
        rule["help"]["text"] = info.help;
        rule["defaultConfiguration"]["level"] = "warning";
        rules.push_back(std::move(rule));
    }
    nlohmann::ordered_json run;
    run["tool"]["driver"]["name"] = "cc300to850";
    run["tool"]["driver"]["version"] = CC300_VERSION;
    run["tool"]["driver"]["rules"] = std::move(rules);
    run["columnKind"] = "unicodeCodePoints";
    run["results"] = results_->list;
    nlohmann::ordered_json log;
    log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
    log["version"] = "2.1.0";
    log["runs"] = nlohmann::ordered_json::array({std::move(run)});
    // The texts are UTF-8 already; any other byte is replaced rather than
    // stopping the log.
    return log.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
