/*
 * Holds the table that ties each profile field's name to a function that checks a text value and
 * stores it in the profile. A caller's name is looked up in the table and the value handed to that
 * function, which returns an empty string on success or the reason for refusing. A refused value
 * leaves the profile as it was. The check on the finished profile is separate and is meant to run
 * after all fields are set.
 */
#include "frontends/serial/ProfileFields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace {

using Parity = SerialProfile::Parity;
using Handshake = SerialProfile::Handshake;
using BlockEnd = SerialProfile::BlockEnd;

// The whole text must be digits: from_chars skips no blanks and takes no plus sign, nor a minus
// for an unsigned type, and the stop position refuses a rest as in "96x". A value too large for
// unsigned long comes back as an error, not wrapped round.
std::optional<unsigned long> number(std::string_view text) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The field here is the kind of value, not the profile key, which ProfileFields::set puts in
// front: "data-bits: invalid number '9'; valid values are whole numbers from 7 to 8".
std::string invalid(std::string_view field, std::string_view value, std::string_view valid) {
    return "invalid " + std::string(field) + " '" + std::string(value) + "'" +
           (valid.empty() ? std::string() : "; valid values are " + std::string(valid));
}

// Member and limits are template arguments, so that each use is a plain function that fits the
// Setter pointer without carrying any state.
template <typename Number, Number SerialProfile::*member, unsigned long lowest, unsigned long highest>
std::string setNumber(SerialProfile& profile, std::string_view value) {
    const std::optional<unsigned long> read = number(value);
    if (!read || *read < lowest || *read > highest) {
        return invalid("number", value,
                       "whole numbers from " + std::to_string(lowest) + " to " + std::to_string(highest));
    }
    // The range check above comes first so that the cast to a narrower type loses nothing; the
    // highest limit must therefore fit Number.
    profile.*member = static_cast<Number>(*read);
    return {};
}

// Takes just the two lower-case words, the same ones ProfileFile writes for a TOML boolean.
template <bool SerialProfile::*member>
std::string setFlag(SerialProfile& profile, std::string_view value) {
    if (value != "true" && value != "false") return invalid("switch", value, "'true' and 'false'");
    profile.*member = value == "true";
    return {};
}

// Pairs the spelling used in profiles with the enumerator it selects.
template <typename Choice>
struct Named {
    std::string_view name;
    Choice choice;
};

// The names array is a reference template argument, so it must have static storage, as the
// constants below do. The comparison is exact, including case.
template <typename Choice, Choice SerialProfile::*member, const auto& names>
std::string setChoice(SerialProfile& profile, std::string_view value) {
    const auto found = std::find_if(names.begin(), names.end(), [&](const auto& named) { return named.name == value; });
    if (found == names.end()) {
        std::string valid;
        // The first name gets only an opening quote, later ones a comma before it: 'even', 'odd',
        // 'none'.
        for (const auto& named : names) valid += (valid.empty() ? "'" : ", '") + std::string(named.name) + "'";
        return invalid("value", value, valid);
    }
    profile.*member = found->choice;
    return {};
}

// The order of the entries is the order in which an error message lists them.
constexpr std::array<Named<Parity>, 3> parities = {
    {{"even", Parity::Even}, {"odd", Parity::Odd}, {"none", Parity::None}}};
constexpr std::array<Named<Handshake>, 3> handshakes = {
    {{"xon-xoff", Handshake::XonXoff}, {"rts-cts", Handshake::RtsCts}, {"none", Handshake::None}}};
constexpr std::array<Named<BlockEnd>, 3> blockEnds = {
    {{"lf", BlockEnd::Lf}, {"cr-lf", BlockEnd::CrLf}, {"cr", BlockEnd::Cr}}};

// A start or end character: one printable character, or none.
template <std::string SerialProfile::*member>
std::string setMark(SerialProfile& profile, std::string_view value) {
    // The range starts at '!' so that a blank is refused. An empty value is accepted and switches
    // the mark off, and BlockFraming then adds no block for it.
    if (value.size() > 1 || (value.size() == 1 && (value[0] < '!' || value[0] > '~'))) {
        return invalid("character", value, "one printable ASCII character, or none");
    }
    profile.*member = std::string(value);
    return {};
}

// A name pattern: the placeholders it may hold, and no folder of its own.
template <std::string SerialProfile::*member>
std::string setNames(SerialProfile& profile, std::string_view value) {
    // Two dots are refused anywhere in the pattern, so "a..b" fails as well as "../a".
    const bool climbs = value.find('/') != std::string_view::npos || value.find('\\') != std::string_view::npos ||
                        value.find("..") != std::string_view::npos;
    if (value.empty() || climbs) return invalid("name pattern", value, "a file name without '/', '\\' or '..'");
    profile.*member = std::string(value);
    return {};
}

// The size is written out: when adding a field, raise it too, or the array does not compile. A
// size larger than the list would leave entries with a null setter.
constexpr std::array<ProfileFields::Field, 17> fields = {{
    {"baud", setNumber<unsigned, &SerialProfile::baud, 50, 4000000>},
    {"data-bits", setNumber<unsigned, &SerialProfile::dataBits, 7, 8>},
    {"parity", setChoice<Parity, &SerialProfile::parity, parities>},
    {"stop-bits", setNumber<unsigned, &SerialProfile::stopBits, 1, 2>},
    {"handshake", setChoice<Handshake, &SerialProfile::handshake, handshakes>},
    {"end-of-block", setChoice<BlockEnd, &SerialProfile::blockEnd, blockEnds>},
    {"leader", setNumber<std::size_t, &SerialProfile::leader, 0, 100000>},
    {"trailer", setNumber<std::size_t, &SerialProfile::trailer, 0, 100000>},
    {"start-char", setMark<&SerialProfile::start>},
    {"end-char", setMark<&SerialProfile::end>},
    {"timeout", setNumber<unsigned, &SerialProfile::timeoutSeconds, 1, 86400>},
    {"wait-for-xon", setFlag<&SerialProfile::waitForXon>},
    {"trailer-on-break", setFlag<&SerialProfile::trailerOnBreak>},
    {"trims-blanks", setFlag<&SerialProfile::trimsBlanks>},
    {"ends-at-program-end", setFlag<&SerialProfile::endsAtProgramEnd>},
    {"cc300-names", setNames<&SerialProfile::cc300Names>},
    {"siemens-names", setNames<&SerialProfile::siemensNames>},
}};

// The speeds a serial port is commonly set to; others are refused before
// the port is opened, as most ports would refuse them.
constexpr std::array<unsigned, 14> commonBauds = {110,   300,   600,   1200,   2400,   4800,   9600,
                                                  19200, 38400, 57600, 115200, 230400, 460800, 921600};

}  // namespace

std::span<const ProfileFields::Field> ProfileFields::all() {
    return fields;
}

// The pointer refers to the static table, so it stays valid and must not be freed; an unknown name
// gives nullptr.
const ProfileFields::Field* ProfileFields::named(std::string_view name) {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const Field& field) { return field.name == name; });
    return found == fields.end() ? nullptr : &*found;
}

std::string ProfileFields::set(SerialProfile& profile, std::string_view name, std::string_view value) {
    const Field* field = named(name);
    if (field == nullptr) return "unknown profile field '" + std::string(name) + "'";
    std::string problem = field->set(profile, value);
    return problem.empty() ? problem : std::string(name) + ": " + problem;
}

// The setter accepts any baud from 50 to 4000000, and this narrows it to the listed speeds: 5000
// passes the setter but is refused here.
std::string ProfileFields::problemOf(const SerialProfile& profile) {
    if (std::find(commonBauds.begin(), commonBauds.end(), profile.baud) == commonBauds.end()) {
        return "baud " + std::to_string(profile.baud) + " is not a speed serial ports are set to";
    }
    return {};
}
