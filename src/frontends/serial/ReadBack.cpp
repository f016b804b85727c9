/*
 * Both block lists are first cut down to what should count, and equal lists give an empty string
 * at once. Otherwise blocks are paired by index and handed to the diff, whose text is taken after
 * finish.
 */
#include "frontends/serial/ReadBack.h"

#include <span>
#include <string_view>

#include "review/DiffText.h"
#include "review/ProgramDiff.h"

namespace {

// The blocks as the comparison sees them.
std::vector<std::string> compared(const std::vector<std::string>& blocks, const SerialProfile& profile) {
    std::vector<std::string> kept;
    for (const std::string& block : blocks) {
        std::string shown = block;
        // For a block of blanks alone the search gives npos, and npos + 1 wraps to 0, so the block
        // becomes empty; "G1 X5  " finds 4 and is cut from 5.
        if (profile.trimsBlanks) shown.erase(shown.find_last_not_of(" \t") + 1);
        kept.push_back(std::move(shown));
    }
    // Trimming comes first, so a start block with blanks behind it can still match. A list without
    // the start block stays as it is.
    if (!kept.empty() && !profile.start.empty() && kept.front() == profile.start) kept.erase(kept.begin());
    if (!kept.empty() && !profile.end.empty() && kept.back() == profile.end) kept.pop_back();
    return kept;
}

}  // namespace

std::string ReadBack::differences(const std::vector<std::string>& sent, const std::vector<std::string>& received,
                                  const SerialProfile& profile, const std::string& sentLabel,
                                  const std::string& receivedLabel) {
    const std::vector<std::string> before = compared(sent, profile);
    const std::vector<std::string> after = compared(received, profile);
    if (before == after) return {};
    DiffText text;
    ProgramDiff diff(sentLabel, receivedLabel, ProgramDiff::Style{}, text);
    // Block against block; blocks the control sent beyond the sent ones
    // stand after the last sent block.
    for (std::size_t index = 0; index < before.size(); ++index) {
        std::vector<std::string_view> lines;
        if (index < after.size()) lines.emplace_back(after[index]);
        // With 2 sent and 4 received blocks, index 1 gets three lines: received 1, 2 and 3.
        if (index + 1 == before.size()) {
            for (std::size_t more = before.size(); more < after.size(); ++more) lines.emplace_back(after[more]);
        }
        diff.addBlock(before[index], lines);
    }
    if (before.empty()) {
        // Nothing was sent to compare against: every received block is new.
        for (const std::string& block : after) {
            const std::string_view line = block;
            diff.addBlock({}, std::span<const std::string_view>(&line, 1));
        }
    }
    diff.finish();
    return text.take();
}
