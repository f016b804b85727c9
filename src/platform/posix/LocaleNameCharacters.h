#pragma once

#include "core/Escaping.h"

// The characters batch mode shows names and program texts in, read as ls reads them from the
// locale the environment names (LC_ALL, then LC_CTYPE, then LANG): in a
// locale of an 8-bit character set (KOI8-R, CP1251, ISO-8859-5, ...) each
// byte above 127 that the set decodes to a printable character, other
// than a C1 control, stands as it is, and a program's character is shown
// by the byte that is that character there. UTF-8, the other multibyte sets, and
// C, POSIX or none (which many UTF-8 terminals run under) keep UTF-8.
namespace LocaleNameCharacters {

Escaping::NameCharacters read();

}  // namespace LocaleNameCharacters
