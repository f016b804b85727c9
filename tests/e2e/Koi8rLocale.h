#pragma once

#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/TestDirectory.h"

// A KOI8-R locale of the tests' own, made by localedef in a folder of its
// own, so that the machine needs none installed: LOCPATH names the folder.
class Koi8rLocale {
public:
    Koi8rLocale() {
        ChildRequest make;
        make.arguments = {"localedef", "-i", "ru_RU", "-f", "KOI8-R", folder_ / "ru_RU.KOI8-R"};
        made_ = ChildProcess::run(make);
    }

    // Whether localedef made it; its words when it did not.
    bool made() const { return made_.ended && made_.status == 0; }
    const std::string& errors() const { return made_.errors; }
    // The folder to give as LOCPATH.
    const std::string& folder() const { return folder_.path(); }
    // The environment that selects it.
    std::vector<std::string> environment() const { return {"LOCPATH=" + folder(), "LC_ALL=ru_RU.KOI8-R"}; }

private:
    TestDirectory folder_;
    ChildOutcome made_;
};
