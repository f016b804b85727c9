#pragma once

#include <string>
#include <string_view>

// The program's UTF-8 text in the bytes of a Windows code page, as Windows'
// console tools write a pipe or a file: the console's output code page
// (chcp 866, chcp 1251) is what `more`, `type` and the program at the
// other end of a pipe read. A character the code page lacks becomes `?`,
// and so does a byte that is no part of well-formed UTF-8. Code page 0 (a
// process without a console) and 65001 (UTF-8) keep the text as it is.
namespace CodePageText {

std::string fromUtf8(std::string_view text, unsigned codePage);

}  // namespace CodePageText
