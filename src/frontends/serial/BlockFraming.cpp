/*
 * Turns a list of program blocks into the exact bytes to transmit, or into a message saying why
 * they cannot be sent. All text is checked against the profile first, so a refused program leaves
 * the bytes empty. Only then are the leader, the blocks with their ends, and the trailer put
 * together, with start and end blocks added where the program lacks them.
 */
#include "frontends/serial/BlockFraming.h"

namespace {

constexpr unsigned char etx = 0x03;
constexpr unsigned char dc1 = 0x11;
constexpr unsigned char dc4 = 0x14;

}  // namespace

// An empty result means the byte may be sent; frame relies on that to go on to the next column.
std::string_view BlockFraming::refusalOf(unsigned char byte, const SerialProfile& profile) {
    if (byte > 127 && profile.dataBits == 7) return "a byte above 127 cannot go out in 7 data bits";
    if (byte == 0) return "NUL is the line's leader and trailer";
    if (byte == etx) return "ETX would end the transmission";
    if (byte >= dc1 && byte <= dc4) return "DC1 to DC4 are the line's handshake";
    return {};
}

BlockFraming::Framed BlockFraming::frame(const std::vector<std::string>& blocks, const SerialProfile& profile) {
    Framed framed;
    for (std::size_t line = 0; line < blocks.size(); ++line) {
        const std::string& block = blocks[line];
        for (std::size_t column = 0; column < block.size(); ++column) {
            const std::string_view refusal = refusalOf(static_cast<unsigned char>(block[column]), profile);
            if (refusal.empty()) continue;
            constexpr std::string_view digits = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(block[column]);
            // The high four bits give the first digit and the low four the second: 156 gives
            // digits 9 and 12, shown as 9c.
            const std::string hex{digits[byte >> 4U], digits[byte & 0xFU]};
            framed.problem = "line " + std::to_string(line + 1) + ", column " + std::to_string(column + 1) +
                             ": byte 0x" + hex + ": " + std::string(refusal);
            return framed;
        }
    }
    const std::string blockEnd = profile.blockEndText();
    std::string& bytes = framed.bytes;
    bytes.assign(profile.leader, '\0');
    framed.leader = profile.leader;
    const bool startGiven = !blocks.empty() && !profile.start.empty() && blocks.front().starts_with(profile.start);
    if (!profile.start.empty() && !startGiven) bytes += profile.start + blockEnd;
    for (const std::string& block : blocks) bytes += block + blockEnd;
    // The end mark must be the whole last block, while the start mark need only begin the first,
    // which may carry more text after it. With no blocks at all, both marks the profile has are
    // still added.
    const bool endGiven = !blocks.empty() && !profile.end.empty() && blocks.back() == profile.end;
    if (!profile.end.empty() && !endGiven) bytes += profile.end + blockEnd;
    bytes.append(profile.trailer, '\0');
    framed.trailer = profile.trailer;
    return framed;
}
