#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/serial/SerialProfile.h"

// The user's named per-machine profiles: a TOML file with one table per
// machine, whose keys are the profile fields (ProfileFields), for example
//
//     [lathe-3]
//     baud = 4800
//     end-of-block = "cr-lf"
//
// A field a table leaves out keeps the starting value. The profiles
// "cc300" and "850" are there without a file: the starting profiles of the
// two controls, which a table of the same name changes.
class ProfileFile {
public:
    struct Chosen {
        SerialProfile profile;
        std::string problem;  // what is wrong, naming the file and the line; empty: none
    };

    static constexpr std::string_view fileName = "profiles.toml";

    // The profile of that name from the file's text (nothing: no file), with
    // the fields given on the command line over it. `shownFile` names the
    // file in problems.
    static Chosen choose(const std::optional<std::string>& text, const std::string& shownFile, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& overrides);

    // Where the file is: $XDG_CONFIG_HOME/cc300to850, or ~/.config/cc300to850;
    // on Windows %APPDATA%\cc300to850. The variables' values are nullptr
    // when unset; nothing when neither gives a folder.
    static std::optional<std::string> path(const char* configHome, const char* home, const char* appData);
};
