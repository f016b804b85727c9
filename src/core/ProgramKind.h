#pragma once

// What the converted program is to be: a main program (% MPF, ends with
// M30) or a subprogram (% SPF, renumbered, ends with M17).
enum class ProgramKind { Main, Subprogram };
