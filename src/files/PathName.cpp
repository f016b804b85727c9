/*
 * Cuts names as text alone: "part.v2.iso" becomes "part.sim", and "PROG", without a full stop,
 * "PROG.sim".
 */
#include "files/PathName.h"

std::string PathName::outputName(std::string_view name) {
    return std::string(name.substr(0, name.find('.'))) + ".sim";
}

std::string_view PathName::baseName(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}
