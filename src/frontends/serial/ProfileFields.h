#pragma once

#include <span>
#include <string>
#include <string_view>

#include "frontends/serial/SerialProfile.h"

// The fields of a serial profile, each declared once: its name (the key in
// the profiles file and the long option of the same name that overrides
// it) and how its value is read. The profiles file and the command line
// both set fields through here; their values when no profile sets them are
// SerialProfile's.
class ProfileFields {
public:
    // What is wrong with the value, or nothing.
    using Setter = std::string (*)(SerialProfile&, std::string_view value);

    struct Field {
        std::string_view name;
        Setter set;
    };

    static std::span<const Field> all();
    static const Field* named(std::string_view name);
    // Sets the named field; what is wrong with the name or the value.
    static std::string set(SerialProfile& profile, std::string_view name, std::string_view value);
    // What the port and the framing could never carry out, before anything
    // is opened or sent.
    static std::string problemOf(const SerialProfile& profile);
};
