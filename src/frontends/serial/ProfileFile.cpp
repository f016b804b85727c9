/*
 * Builds the serial profile to use from the built-in defaults, the named table of the TOML file
 * and the command line's fields, in that order, so that later values win. File values are turned
 * into text first, so both sources go through the same ProfileFields setters. The first problem
 * ends the work, and its message must be checked before the profile is used.
 */
#include "frontends/serial/ProfileFile.h"

#include <toml++/toml.h>

#include "frontends/serial/ProfileFields.h"

namespace {

// These names only make a missing table acceptable; the values they start from are SerialProfile's
// defaults for both.
bool isStartingProfile(const std::string& name) {
    return name == "cc300" || name == "850";
}

// A value of the file as the command line would write it.
std::optional<std::string> textOf(const toml::node& value) {
    // Floats, dates, arrays and nested tables have no text form here, and choose reports them as a
    // wrong kind of value.
    if (const auto* text = value.as_string()) return text->get();
    if (const auto* whole = value.as_integer()) return std::to_string(whole->get());
    if (const auto* flag = value.as_boolean()) return flag->get() ? "true" : "false";
    return std::nullopt;
}

std::string where(const std::string& shownFile, const toml::source_region& region) {
    return shownFile + ":" + std::to_string(region.begin.line) + ": ";
}

}  // namespace

ProfileFile::Chosen ProfileFile::choose(const std::optional<std::string>& text, const std::string& shownFile,
                                        const std::string& name,
                                        const std::vector<std::pair<std::string, std::string>>& overrides) {
    Chosen chosen;
    bool found = isStartingProfile(name);
    // The whole file has to parse, so a syntax error in another machine's table also stops the
    // choice, even for a starting profile.
    if (text) {
        toml::table file;
        try {
            file = toml::parse(*text, std::string_view(shownFile));
        } catch (const toml::parse_error& error) {
            chosen.problem = where(shownFile, error.source()) + std::string(error.description());
            return chosen;
        }
        if (const toml::table* table = file[name].as_table()) {
            found = true;
            for (const auto& [key, value] : *table) {
                const std::optional<std::string> valueText = textOf(value);
                std::string problem = valueText ? ProfileFields::set(chosen.profile, key.str(), *valueText)
                                                : std::string(key.str()) + ": not a text, a number or a switch";
                if (!problem.empty()) {
                    chosen.problem = where(shownFile, key.source()) + "profile '" + name + "': " + problem;
                    return chosen;
                }
            }
        } else if (file.contains(name)) {
            chosen.problem = shownFile + ": profile '" + name + "' is not a table";
            return chosen;
        }
    }
    if (!found) {
        chosen.problem = "no profile '" + name + "' in " + shownFile + " (and no starting profile of that name)";
        return chosen;
    }
    for (const auto& [field, value] : overrides) {
        chosen.problem = ProfileFields::set(chosen.profile, field, value);
        if (!chosen.problem.empty()) return chosen;
    }
    // Checked only after the overrides, so that a command-line baud of 9600 can replace an
    // unlisted 5000 from the file.
    chosen.problem = ProfileFields::problemOf(chosen.profile);
    return chosen;
}

std::optional<std::string> ProfileFile::path(const char* configHome, const char* home, const char* appData) {
    // A variable set to an empty string counts as unset; otherwise the path would begin at the
    // root folder.
    auto given = [](const char* value) { return value != nullptr && *value != '\0'; };
#ifdef _WIN32
    (void)configHome;
    (void)home;
    if (given(appData)) return std::string(appData) + "\\cc300to850\\" + std::string(fileName);
#else
    (void)appData;
    if (given(configHome)) return std::string(configHome) + "/cc300to850/" + std::string(fileName);
    if (given(home)) return std::string(home) + "/.config/cc300to850/" + std::string(fileName);
#endif
    return std::nullopt;
}
