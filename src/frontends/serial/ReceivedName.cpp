/*
 * The first header among a program's blocks gives a name or number, which is cleaned and put into
 * the profile's pattern. The finished name must come through the same cleaning unchanged;
 * otherwise, or without a usable header, the place in the transmission names the program.
 */
#include "frontends/serial/ReceivedName.h"

#include <optional>

#include "frontends/serial/ReceivedPrograms.h"

namespace {

// The search goes on behind the inserted value, so a value that itself holds the placeholder is
// not filled again and the loop ends.
std::string filled(std::string pattern, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = pattern.find(placeholder); at != std::string::npos;
         at = pattern.find(placeholder, at + value.size())) {
        pattern.replace(at, placeholder.size(), value);
    }
    return pattern;
}

// The name a header gives under the profile's patterns, or nothing.
std::optional<std::string> fromHeader(std::string_view header, const SerialProfile& profile) {
    const std::size_t dfs = header.find("DFS");
    if (dfs != std::string_view::npos) {
        // The program's name stands between the first and the second comma.
        const std::size_t first = header.find(',');
        if (first == std::string_view::npos) return std::nullopt;
        // Without a second comma the length is still larger than the rest, and substr stops at the
        // end: "DFS,P1001" gives "P1001".
        const std::size_t second = header.find(',', first + 1);
        const std::string name = ReceivedName::safe(header.substr(first + 1, second - first - 1));
        if (name.empty()) return std::nullopt;
        return filled(profile.cc300Names, "{name}", name);
    }
    // The caller has checked isHeader, so a block without "DFS" has "%" and a three-letter kind to
    // remove.
    header.remove_prefix(1);  // the "%"
    while (header.starts_with(' ')) header.remove_prefix(1);
    const std::string kind(header.substr(0, 3));
    header.remove_prefix(3);
    while (header.starts_with(' ')) header.remove_prefix(1);
    const std::string number = ReceivedName::safe(header.substr(0, header.find(' ')));
    if (number.empty()) return std::nullopt;
    return filled(filled(profile.siemensNames, "{kind}", kind), "{number}", number);
}

}  // namespace

std::string ReceivedName::safe(std::string_view text) {
    std::string name;
    for (const char byte : text) {
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.';
        name += kept ? byte : '_';
    }
    // "../a" has become ".._a" by now and is refused for its first character.
    if (name.starts_with('.') || name.find("..") != std::string::npos) return {};
    if (name.find_first_not_of('_') == std::string::npos) return {};
    return name;
}

std::string ReceivedName::of(const std::vector<std::string>& blocks, const SerialProfile& profile, std::size_t place) {
    for (const std::string& block : blocks) {
        if (!ReceivedPrograms::isHeader(block)) continue;
        const std::optional<std::string> name = fromHeader(block, profile);
        if (name && safe(*name) == *name) return *name;
        break;
    }
    return "program-" + std::to_string(place) + ".txt";
}
