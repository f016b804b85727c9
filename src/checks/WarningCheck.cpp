#include "checks/WarningCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include "core/Escaping.h"
#include "core/TextOperations.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The program's texts in the warnings are quoted by the one form for them.
using Escaping::quoted;

namespace {

bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

bool isUpperLetter(char byte) {
    return byte >= 'A' && byte <= 'Z';
}

// The byte at a 1-based position, or 0 beyond the block.
char byteAt(std::string_view block, std::size_t position) {
    return position >= 1 && position <= block.size() ? block[position - 1] : '\0';
}

// Whether the 1-based position lies inside a parenthesised comment.
bool insideComment(std::string_view block, std::size_t position) {
    int depth = 0;
    for (std::size_t at = 0; at + 1 < position && at < block.size(); ++at) {
        if (block[at] == '(') ++depth;
        if (block[at] == ')' && depth > 0) --depth;
    }
    return depth > 0;
}

// The 1-based position of the first byte at or after `from` that lies
// outside every comment and satisfies `wanted`, or 0.
template <typename Wanted>
std::size_t firstOutsideComments(std::string_view block, std::size_t from, Wanted wanted) {
    int depth = 0;
    for (std::size_t at = 0; at < block.size(); ++at) {
        const char byte = block[at];
        if (byte == '(') {
            ++depth;
            continue;
        }
        if (byte == ')' && depth > 0) {
            --depth;
            continue;
        }
        if (depth == 0 && at + 1 >= from && wanted(at)) return at + 1;
    }
    return 0;
}

char upper(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

// Whether the block holds the marker at the 0-based offset in another letter case.
bool markerInOtherCase(std::string_view block, std::size_t at, std::string_view marker) {
    if (block.size() - at < marker.size()) return false;
    bool exact = true;
    for (std::size_t i = 0; i < marker.size(); ++i) {
        if (upper(block[at + i]) != marker[i]) return false;
        exact = exact && block[at + i] == marker[i];
    }
    return !exact;
}

// Whether a block holds a byte that any check of its code looks at: a
// lower-case letter (every marker in another case has one) or a byte above
// 127. Most blocks hold none, and are passed over sixteen bytes at a time.
#if defined(__SSE2__)
// A bit for each of sixteen bytes that is a lower-case letter or above 127.
unsigned specialBytesIn(const char* sixteen) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
    // a..z moved to the bottom of the signed range, below lettersEnd.
    const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                         _mm_set1_epi8(static_cast<char>(0x80 - 'a' + 'z' + 1 - 0x100)));
    const __m128i hits = _mm_or_si128(lower, bytes);
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

bool mayNeedCodeChecks(std::string_view block) {
#if defined(__SSE2__)
    const std::size_t size = block.size();
    if (size < 16) {
        // A short block goes through the same test from a padded copy.
        char padded[16] = {};
        std::memcpy(padded, block.data(), size);
        return specialBytesIn(padded) != 0;
    }
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        if (specialBytesIn(block.data() + at) != 0) return true;
    }
    // The last sixteen bytes, some of them looked at already.
    return at != size && specialBytesIn(block.data() + size - 16) != 0;
#else
    return std::any_of(block.begin(), block.end(), [](char letter) {
        const auto byte = static_cast<unsigned char>(letter);
        return (byte >= 'a' && byte <= 'z') || byte >= 0x80;
    });
#endif
}

// The bytes the code checks stop at: parentheses, which open and close
// comments, the first letters of the markers in either case (a lower-case
// z only), and every byte above 127.
constexpr std::array<bool, 256> startsCodeCheck = [] {
    std::array<bool, 256> starts{};
    for (const char byte : std::string_view("()dmfzDMF")) starts[static_cast<unsigned char>(byte)] = true;
    for (std::size_t byte = 0x80; byte < 0x100; ++byte) starts[byte] = true;
    return starts;
}();

// What the code checks find in a block outside its comments: the first
// marker in another letter case (a lower-case z only where it matters) and
// the first byte above 127, at 1-based positions, or 0.
struct CodeFindings {
    std::size_t lowerCase = 0;
    std::string_view marker;
    std::size_t high = 0;
    // Where a z does not matter: whether one stands before any marker found.
    bool z = false;
    bool any() const { return lowerCase > 0 || high > 0; }
};

CodeFindings codeFindings(std::string_view block, bool zMatters) {
    static constexpr std::array<std::string_view, 4> markers = {"DFS", "MSG", "F5000", "M30"};
    // One pass outside the comments.
    CodeFindings found;
    int depth = 0;
    for (std::size_t at = 0; at < block.size() && (found.lowerCase == 0 || found.high == 0); ++at) {
        const auto byte = static_cast<unsigned char>(block[at]);
        if (!startsCodeCheck[byte]) continue;
        if (byte == '(') {
            ++depth;
            continue;
        }
        if (byte == ')') {
            if (depth > 0) --depth;
            continue;
        }
        if (depth > 0) continue;
        if (byte >= 0x80) {
            if (found.high == 0) found.high = at + 1;
            continue;
        }
        if (found.lowerCase != 0) continue;
        const char first = upper(static_cast<char>(byte));
        if (first == 'Z') {
            if (zMatters) {
                found.lowerCase = at + 1;
                found.marker = block.substr(at, 1);
            }
            found.z = true;
            continue;
        }
        for (const std::string_view marker : markers) {
            if (marker[0] == first && markerInOtherCase(block, at, marker)) {
                found.lowerCase = at + 1;
                found.marker = block.substr(at, marker.size());
                break;
            }
        }
    }
    return found;
}

// Whether a lower-case z is looked at in a block of this rule, at all: it
// matters only where the G64 rule looks for a Z.
bool zMayMatter(BlockRule rule) {
    return rule == BlockRule::Copied || rule == BlockRule::ProgramEnd;
}

// The facts the check finds in a report by itself.
enum Fact : BlockObserver::ReportFacts {
    Looked = 1U,                  // a block of another rule than copied, or with bytes the code checks look at
    CodeWarnsWhereZMatters = 4U,  // the code checks find something where a lower-case z matters
    CodeWarnsWhereZDoesNot = 8U,  // and where it does not
    MayHoldM17 = 16U,             // the letters M17, which may end a subprogram by themselves
};

std::size_t firstParenthesis(std::string_view text) {
    return text.find_first_of("()");
}

// Whether the number that goes on at the 1-based position is another
// number than the one before it: a digit, or a full stop with a digit
// other than 0 behind it (5000. and 5000.00 are 5000).
bool longerNumberAt(std::string_view block, std::size_t position) {
    if (isDigit(byteAt(block, position))) return true;
    if (byteAt(block, position) != '.') return false;
    for (++position; isDigit(byteAt(block, position)); ++position) {
        if (byteAt(block, position) != '0') return true;
    }
    return false;
}

// The 1-based position of the first word of the code (outside every
// comment) that is `word` with no digit behind it, or 0.
std::size_t wordOutsideComments(std::string_view block, std::string_view word) {
    return firstOutsideComments(block, 1, [&](std::size_t at) {
        return block.substr(at, word.size()) == word && !isDigit(byteAt(block, at + word.size() + 1));
    });
}

// The 1-based position after the digits and full stops that go on at the
// 1-based position: where the number there ends.
std::size_t numberEnd(std::string_view block, std::size_t position) {
    while (isDigit(byteAt(block, position)) || byteAt(block, position) == '.') ++position;
    return position;
}

// Whether block skip can leave the block out: it begins with a slash.
bool skippable(std::string_view block) {
    const std::size_t first = block.find_first_not_of(" \t");
    return first != std::string_view::npos && block[first] == '/';
}

}  // namespace

WarningCheck::WarningCheck(ProgramKind kind) : kind_(kind) {}

BlockObserver::ReportFacts WarningCheck::factsOf(const RuleReport& report) {
    const std::string_view block = report.before;
    const bool codeChecks = mayNeedCodeChecks(block);
    const bool m17 = block.find("M17") != std::string_view::npos;
    if (report.rule == BlockRule::Copied && !codeChecks && !m17) return 0;
    ReportFacts facts = m17 ? Looked | MayHoldM17 : Looked;
    if (!codeChecks) return facts;
    // Where a z matters the checks find all they find elsewhere, and maybe
    // the z: one pass tells both.
    const CodeFindings found = codeFindings(block, false);
    if (found.any()) {
        facts |= CodeWarnsWhereZDoesNot | CodeWarnsWhereZMatters;
    } else if (zMayMatter(report.rule) && found.z) {
        facts |= CodeWarnsWhereZMatters;
    }
    return facts;
}

void WarningCheck::blockConverted(const BlockEvent& event) {
    line_ = event.line;
    column_ = event.column;
    lastBlockSize_ = event.block.size();
    // A block the check finds nothing in by itself holds nothing to check.
    if (event.report != nullptr && event.facts != 0) check(*event.report, event.facts);
}

void WarningCheck::ruleApplied(const RuleReport& report) {
    ++line_;
    lastBlockSize_ = report.before.size();
    const ReportFacts facts = factsOf(report);
    if (facts != 0) check(report, facts);
}

void WarningCheck::warn(Warning warning, std::size_t column, std::size_t length, std::string text) {
    warnings_.push_back({warning, line_, static_cast<std::size_t>(column_) + column - 1, std::move(text),
                         std::max<std::size_t>(length, 1), std::string(block_)});
}

void WarningCheck::check(const RuleReport& report, ReportFacts facts) {
    const bool g64DoneBefore = g64Done_;
    block_ = report.before;
    if ((facts & MayHoldM17) != 0 && wordOutsideComments(report.before, "M17") > 0) programEndSeen_ = true;
    switch (report.rule) {
        case BlockRule::Dropped: {
            const char only = report.before.empty() ? '\0' : report.before[0];
            if (isDigit(only) || isUpperLetter(only) || (only >= 'a' && only <= 'z')) {
                warn(Warning::DroppedBlock, 1, report.before.size(),
                     "the block " + quoted(report.before) + " is dropped: one character");
            }
            return;
        }
        case BlockRule::Header: checkHeader(report); return;
        case BlockRule::Message: checkMessage(report); return;
        case BlockRule::Feed: checkFeed(report); break;
        case BlockRule::G64: checkG64(report); break;
        case BlockRule::ProgramEnd: checkProgramEnd(report); break;
        case BlockRule::Copied: break;
    }
    const bool zMatters = !g64DoneBefore && zMayMatter(report.rule);
    if ((facts & (zMatters ? CodeWarnsWhereZMatters : CodeWarnsWhereZDoesNot)) != 0) checkCode(report, zMatters);
}

void WarningCheck::checkHeader(const RuleReport& report) {
    const std::string_view block = report.before;
    const auto column = static_cast<std::size_t>(report.position);
    if (header_) {
        warn(Warning::SecondHeader, column, block.size() - column + 1,
             "a second header block: " + quoted(block) + " -> " + quoted(report.after) + " after " +
                 quoted(header_->line) + " of line " + std::to_string(header_->blockLine));
    } else {
        header_ = Header{std::string(report.after), line_, static_cast<std::size_t>(column_) + column - 1};
    }
    const auto firstComma = static_cast<std::size_t>(TextPrimitives::find(block, ","));
    const auto secondComma =
        static_cast<std::size_t>(TextPrimitives::find(static_cast<int>(firstComma) + 1, block, ","));
    const std::string_view field = report.numberField;
    const std::size_t start = field.find_first_not_of(' ');
    const std::size_t end = field.find_last_not_of(' ');
    const std::string_view number =
        start == std::string_view::npos ? std::string_view{} : field.substr(start, end - start + 1);
    const bool wholeNumber = !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
    // The number field stands between the first two commas.
    const std::size_t numberLength = secondComma > firstComma ? secondComma - firstComma - 1 : 1;
    if (kind_ == ProgramKind::Subprogram && !wholeNumber) {
        warn(Warning::ProgramNumber, firstComma + 1, numberLength,
             "the program number " + quoted(field) + " is not a whole number: " + quoted(block) + " -> " +
                 quoted(report.after));
    } else if (kind_ == ProgramKind::Main && number.empty()) {
        warn(Warning::ProgramNumber, firstComma + 1, numberLength,
             "the program number is empty: " + quoted(block) + " -> " + quoted(report.after));
    }
    // The comment line is the comment field in parentheses.
    const std::string_view comment = report.commentLine;
    if (comment.size() > 2) {
        const std::size_t parenthesis = firstParenthesis(comment.substr(1, comment.size() - 2));
        if (parenthesis != std::string_view::npos) {
            warn(Warning::NestedParentheses, secondComma + 1 + parenthesis, 1,
                 "the comment holds parentheses: " + quoted(block) + " -> " + quoted(comment));
        }
    }
}

void WarningCheck::checkMessage(const RuleReport& report) {
    const std::string_view block = report.before;
    // "MSG TEXT" loses only the blank (or tab) after MSG.
    const bool messageFirst = block.starts_with("MSG") && (block.size() == 3 || block[3] == ' ' || block[3] == '\t');
    if (!messageFirst) {
        // The bytes before the 5th are lost.
        warn(Warning::MessageCut, 1, std::min<std::size_t>(block.size(), 4),
             "the message is taken from the 5th character on: " + quoted(block) + " -> " + quoted(report.after));
    }
    if (block.size() > 4) {
        const std::size_t parenthesis = firstParenthesis(block.substr(4));
        if (parenthesis != std::string_view::npos) {
            warn(Warning::NestedParentheses, 5 + parenthesis, 1,
                 "the message holds parentheses: " + quoted(block) + " -> " + quoted(report.after));
        }
    }
}

void WarningCheck::checkFeed(const RuleReport& report) {
    const std::string_view block = report.before;
    const auto position = static_cast<std::size_t>(report.position);
    // A feed in a comment changes only the comment.
    if (longerNumberAt(block, position + 5) && !insideComment(block, position)) {
        warn(Warning::FeedInNumber, position, numberEnd(block, position + 5) - position,
             "F5000 is matched inside a longer number: " + quoted(block) + " -> " + quoted(report.after));
    }
    const int second = TextPrimitives::find(report.position + 5, block, "F5000");
    if (second > 0 && !insideComment(block, static_cast<std::size_t>(second))) {
        warn(Warning::SecondFeed, static_cast<std::size_t>(second), 5,
             "a second F5000 stays: " + quoted(block) + " -> " + quoted(report.after));
    }
    checkKeptM30(report, "feed");
}

void WarningCheck::checkG64(const RuleReport& report) {
    g64Done_ = true;
    const std::string_view block = report.before;
    const auto position = static_cast<std::size_t>(report.position);
    const char next = byteAt(block, position + 1);
    const bool address = isDigit(next) || next == '-' || next == '+' || next == '.' || next == '=';
    if (insideComment(block, position) || !address || isUpperLetter(byteAt(block, position - 1))) {
        warn(Warning::G64Misplaced, position, 1,
             "G64 is put before a Z that is not a Z address: " + quoted(block) + " -> " + quoted(report.after));
    } else if (skippable(block)) {
        warn(Warning::G64Misplaced, position, 1,
             "G64 is put in a block that block skip leaves out: " + quoted(block) + " -> " + quoted(report.after) +
                 " (with block skip on, continuous-path mode never reaches the control)");
    }
    checkKeptM30(report, "G64");
}

void WarningCheck::checkKeptM30(const RuleReport& report, std::string_view rule) {
    if (kind_ != ProgramKind::Subprogram) return;
    // An M30 in a comment ends nothing.
    const std::size_t m30 =
        firstOutsideComments(report.before, 1, [&](std::size_t at) { return report.before.substr(at, 3) == "M30"; });
    if (m30 == 0) return;
    warn(Warning::M30Kept, m30, 3,
         "M30 stays in a subprogram, where it ends the main program: " + quoted(report.before) + " -> " +
             quoted(report.after) + " (the " + std::string(rule) + " rule took the block)");
}

void WarningCheck::checkProgramEnd(const RuleReport& report) {
    programEndSeen_ = true;
    const std::string_view block = report.before;
    const auto position = static_cast<std::size_t>(report.position);
    if (insideComment(block, position)) {
        warn(Warning::M30InComment, position, 3,
             "M30 stands in a comment, and the block is cut there: " + quoted(block) + " -> " + quoted(report.after));
        return;
    }
    const std::size_t rest = numberEnd(block, position + 3);
    if (longerNumberAt(block, position + 3)) {
        warn(Warning::M30InNumber, position, rest - position,
             "M30 is matched inside a longer number: " + quoted(block) + " -> " + quoted(report.after));
    }
    const std::size_t dropped =
        firstOutsideComments(block, rest, [&](std::size_t at) { return block[at] != ' ' && block[at] != '\t'; });
    if (dropped > 0) {
        // The dropped text, up to its last byte that is not a blank.
        warn(Warning::M30Cut, dropped, block.find_last_not_of(" \t") + 2 - dropped,
             "the text after M30 is dropped: " + quoted(block) + " -> " + quoted(report.after));
    }
}

void WarningCheck::checkCode(const RuleReport& report, bool zMatters) {
    const std::string_view block = report.before;
    const CodeFindings found = codeFindings(block, zMatters);
    if (found.lowerCase > 0) {
        warn(Warning::LowerCase, found.lowerCase, found.marker.size(),
             quoted(found.marker) + " is not matched in another letter case: " + quoted(block) + " -> " +
                 quoted(report.after));
    }
    if (found.high > 0) {
        warn(Warning::NonAscii, found.high, 1,
             "the byte " + quoted(block.substr(found.high - 1, 1)) +
                 " outside a comment cannot be sent to a 7-bit ISO control: " + quoted(report.after));
    }
}

void WarningCheck::finishProgram(bool cutByCtrlZ, bool ctrlZEndsLine) {
    const bool ownLine = !ctrlZEndsLine || line_ == 0;
    finishAt(cutByCtrlZ, ownLine ? line_ + 1 : line_, ownLine ? 1 : lastBlockSize_ + 1);
}

void WarningCheck::finishAt(bool cutByCtrlZ, std::uint64_t line, std::uint64_t column) {
    if (cutByCtrlZ) {
        warnings_.push_back({Warning::CtrlZ, line, static_cast<std::size_t>(column),
                             "a Ctrl-Z byte ends the data: what follows it is left out"});
    }
    if (!header_) {
        warnings_.push_back({Warning::NoHeader, 1, 1,
                             std::string("the program has no DFS block: the output has no '") +
                                 (kind_ == ProgramKind::Subprogram ? "% SPF" : "% MPF") + "' header"});
    }
    if (kind_ == ProgramKind::Subprogram && !programEndSeen_) {
        warnings_.push_back({Warning::NoM17, line_ == 0 ? 1 : line_, 1,
                             "no block reaches the program-end rule: the subprogram has no M17"});
    }
    // The warnings of the whole program stand among the others by their places.
    std::stable_sort(warnings_.begin(), warnings_.end(), ProgramWarning::before);
}
