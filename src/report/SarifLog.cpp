#include "report/SarifLog.h"

#include <nlohmann/json.hpp>

#include "core/Escaping.h"

struct SarifLog::Results {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
};

SarifLog::SarifLog() : results_(std::make_unique<Results>()) {}

SarifLog::~SarifLog() = default;

void SarifLog::add(std::string_view fileName, const std::vector<ProgramWarning>& warnings,
                   const WarningOptions& options) {
    for (const ProgramWarning& warning : warnings) {
        nlohmann::ordered_json result;
        result["ruleId"] = Warnings::info(warning.warning).name;
        result["ruleIndex"] = static_cast<int>(warning.warning);
        result["level"] = options.failsWith(warning.warning) ? "error" : "warning";
        result["message"]["text"] = warning.text;
        nlohmann::ordered_json location;
        location["physicalLocation"]["artifactLocation"]["uri"] = Escaping::uriReference(fileName);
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
