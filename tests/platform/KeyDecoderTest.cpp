/*
 * Plays scripted bytes into a KeyDecoder and compares the whole list of keys that comes out.
 * ScriptedBytes turns each char of a script into one result of next(), with three control bytes
 * standing for events instead of input, and fails the test when the decoder asks for the wrong
 * kind of wait. decodeAll() runs a script up to EndOfInput, and the table holds scripts with the
 * keys they must give. The last two tests call the decoder directly, because they are about calls
 * after the end and a reset between calls.
 */
#include "platform/KeyDecoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

// Readable failure messages for keys (local to this file).
static void PrintTo(const Key& key, std::ostream* out) {
    // Indexed by the number of the kind, so the order must be that of the enumerators of
    // Key::Kind, and a new kind needs its name here. GoogleTest finds PrintTo through the
    // namespace of Key, which is why it stands outside the unnamed one.
    static const char* const names[] = {"Character", "Backspace", "Left",        "Escape",    "Enter",
                                        "Refused",   "Ignored",   "Interrupted", "EndOfInput"};
    *out << names[static_cast<int>(key.kind)];
    if (key.kind == Key::Kind::Character) *out << "('" << static_cast<char>(key.code) << "')";
}

namespace {

using Kind = Key::Kind;
using Outcome = ByteSource::Outcome;

// Script marks between the bytes of a case: no byte within the wait, a
// signal, the end of input. They are control bytes the cases never type.
constexpr char noByte = '\x1c';
constexpr char signal = '\x1d';
constexpr char endOfInput = '\x1e';

// Plays a script; once it is used up the input ends. A timeout met while the
// decoder waits without limit means it waited wrongly for a key's rest.
class ScriptedBytes final : public ByteSource {
public:
    // Copied by iterators, so a NUL inside the script is a byte like the others and does not end
    // it.
    explicit ScriptedBytes(std::string script) : script_(script.begin(), script.end()) {}

    Read next(std::chrono::milliseconds timeout) override {
        // Nothing is consumed here, so the end repeats however often the decoder asks.
        if (script_.empty()) return {Outcome::End};
        const char mark = script_.front();
        script_.pop_front();
        switch (mark) {
            case noByte:
                // A wait without limit cannot time out, so a decoder in the middle of a key must
                // have set one. The failure does not stop the test: the timeout is still returned
                // and the decoder goes on.
                if (timeout == forever) ADD_FAILURE() << "decoder waits without limit inside a key";
                return {Outcome::Timeout};
            case signal: return {Outcome::Interrupted};
            // The bytes after this mark stay in the script, so a decoder that read on past the end
            // would find them and give a wrong key.
            case endOfInput: return {Outcome::End};
            default:
                // Two waits are accepted when a byte is due: one without limit, and one no longer
                // than sequenceGap. The byte is delivered in either case, so the keys are still
                // compared.
                if (timeout != forever && timeout > KeyDecoder::sequenceGap) {
                    ADD_FAILURE() << "decoder waits too long for a key's rest";
                }
                // Plain char may be signed; the cast makes '\xd0' arrive as 208 and not as a
                // negative number.
                return {Outcome::Byte, static_cast<std::uint8_t>(mark)};
        }
    }

private:
    std::deque<char> script_;
};

Key ch(char c) {
    return Key::character(static_cast<std::uint8_t>(c));
}
// These stand above the table because objects at namespace scope in one file are initialised in
// the order of their definitions, and the table copies them.
const Key enter = Key::of(Kind::Enter);
const Key backspace = Key::of(Kind::Backspace);
const Key left = Key::of(Kind::Left);
const Key esc = Key::of(Kind::Escape);
const Key ignored = Key::of(Kind::Ignored);
const Key refused = Key::of(Kind::Refused);
const Key interrupted = Key::of(Kind::Interrupted);
const Key end = Key::of(Kind::EndOfInput);

std::vector<Key> decodeAll(const std::string& script) {
    ScriptedBytes source(script);
    KeyDecoder decoder(source);
    std::vector<Key> keys;
    do {
        // The end is pushed before the loop tests for it, so each expected list closes with
        // EndOfInput and an empty script gives exactly that one key. The limit of 100 stops a
        // decoder that never reports the end; its list then fails the comparison.
        keys.push_back(decoder.next());
    } while (keys.back() != end && keys.size() < 100);
    return keys;
}

struct DecoderCase {
    const char* name;
    // A std::string, because one case appends a NUL, which would cut a plain C string short.
    std::string script;
    std::vector<Key> expected;  // up to and including EndOfInput
};

// Two rules run through the cases. A sequence counts as one key however many bytes it has, and a
// byte that cannot belong to it is kept for the next key: in "\xd0q" the first byte wants a
// continuation, q is none, so Refused is followed by q. A signal does not lose what was read so
// far: ESC, signal, "[D" gives Interrupted and then Left.
const DecoderCase decoderCases[] = {
    {"printable ASCII from blank to tilde", "a Z~", {ch('a'), ch(' '), ch('Z'), ch('~'), end}},
    {"DEL and BS are Backspace", "\x7f\b", {backspace, backspace, end}},
    {"CR and LF are Enter", "a\rb\n", {ch('a'), enter, ch('b'), enter, end}},
    {"CR LF is one Enter", "x\r\ny\r\n", {ch('x'), enter, ch('y'), enter, end}},
    {"LF CR is two", "\n\r", {enter, enter, end}},
    {"CR CR is two", "\r\r", {enter, enter, end}},
    {"CR LF LF is two", "\r\n\n", {enter, enter, end}},
    {"CR, a signal, LF is still one", std::string("\r") + signal + "\n", {enter, interrupted, end}},
    {"left arrow in both forms", "\x1b[D\x1bOD", {left, left, end}},
    {"lone ESC once nothing follows", std::string("\x1b") + noByte + "a", {esc, ch('a'), end}},
    {"lone ESC at the end of input", "\x1b", {esc, end}},
    {"ESC ESC is two Esc keys", std::string("\x1b\x1b") + noByte, {esc, esc, end}},
    {"ESC before Enter", "\x1b\r", {esc, enter, end}},
    {"other arrows are ignored whole", "\x1b[A\x1b[B\x1b[C\x1bOA", {ignored, ignored, ignored, ignored, end}},
    {"left arrow with a modifier is not Left", "\x1b[1;5D", {ignored, end}},
    {"function and editing keys", "\x1b[15~\x1b[3~\x1bOP", {ignored, ignored, ignored, end}},
    {"Linux console F1", "\x1b[[Ax", {ignored, ch('x'), end}},
    {"bracketed paste marks", "\x1b[200~ab\x1b[201~", {ignored, ch('a'), ch('b'), ignored, end}},
    {"private CSI with intermediates", "\x1b[?1;2 q", {ignored, end}},
    {"ESC and a printable key together are one Alt key",
     "abc\x1bxy\x1b \x1b~",
     {ch('a'), ch('b'), ch('c'), ignored, ch('y'), ignored, ignored, end}},
    {"Alt-Backspace is one key", "\x1b\x7fz", {ignored, ch('z'), end}},
    {"Alt with a non-ASCII key is one key",
     "\x1b\xd0\xb4z\x1b\xe2\x82\xacy",
     {ignored, ch('z'), ignored, ch('y'), end}},
    {"Alt with a byte past 127 that starts nothing", "\x1b\xffz", {ignored, ch('z'), end}},
    {"ESC then a control key is Esc and then that key", "\x1b\b\x1b\t", {esc, backspace, esc, ignored, end}},
    {"Esc, a pause, then a letter is both", std::string("\x1b") + noByte + "x", {esc, ch('x'), end}},
    {"ESC O alone is Alt-O", std::string("\x1bO") + noByte + "k", {ignored, ch('k'), end}},
    {"keypad Enter in application mode", "ab\x1bOM", {ch('a'), ch('b'), enter, end}},
    {"keypad digits in application mode",
     "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
     {ch('0'), ch('1'), ch('2'), ch('3'), ch('4'), ch('5'), ch('6'), ch('7'), ch('8'), ch('9'), end}},
    {"keypad signs in application mode",
     "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX\x1bO ",
     {ch('*'), ch('+'), ch(','), ch('-'), ch('.'), ch('/'), ch('='), ch(' '), end}},
    {"keypad in numeric mode sends the plain keys", "1.5\r", {ch('1'), ch('.'), ch('5'), enter, end}},
    {"keypad Tab and other single shifts are ignored", "\x1bOI\x1bOQ\x1bOz", {ignored, ignored, ignored, end}},
    {"X10 mouse report", "\x1b[M !!a", {ignored, ch('a'), end}},
    {"X10 mouse report with bytes past 127", "\x1b[M\xe0\xff\xc3z", {ignored, ch('z'), end}},
    {"mouse report with UTF-8 coordinates", "\x1b[M \xc2\x80\xc3\xbfq", {ignored, ch('q'), end}},
    {"SGR mouse press and release", "\x1b[<0;12;5M\x1b[<0;12;5mq", {ignored, ignored, ch('q'), end}},
    {"urxvt mouse report", "\x1b[32;12;5Mq", {ignored, ch('q'), end}},
    {"a mouse report cut short by silence", std::string("\x1b[M ") + noByte + "k", {ignored, ch('k'), end}},
    {"a mouse report cut short by a control byte", "\x1b[M !\r", {ignored, enter, end}},
    {"ESC [ alone is Alt-[", std::string("\x1b[") + noByte + "k", {ignored, ch('k'), end}},
    {"a CSI cut short by silence", std::string("\x1b[12") + noByte + "k", {ignored, ch('k'), end}},
    {"a CSI cut short by a control byte", "\x1b[1\r", {ignored, enter, end}},
    {"a CSI cut short by the end", "\x1b[1", {ignored, end}},
    {"a CSI completed after a signal", std::string("\x1b") + signal + "[D", {interrupted, left, end}},
    {"two-byte UTF-8 letter", "\xd0\xb4q", {refused, ch('q'), end}},
    {"three-byte UTF-8 character", "\xe2\x82\xac", {refused, end}},
    {"four-byte UTF-8 character", "\xf0\x9f\x98\x80z", {refused, ch('z'), end}},
    {"UTF-8 cut short keeps the next key", "\xd0q\xe2\x82!", {refused, ch('q'), refused, ch('!'), end}},
    {"stray continuation and invalid bytes", "\x80\xbf\xc0\xff", {refused, refused, refused, refused, end}},
    {"a KOI8-R letter", "\xc4q", {refused, ch('q'), end}},
    {"Alt with a UTF-8 letter is one ignored key", "\x1b\xd0\xb4q", {ignored, ch('q'), end}},
    {"control bytes are ignored",
     std::string("\x01\x03\t\x1f") + '\0',
     {ignored, ignored, ignored, ignored, ignored, end}},
    {"a signal between keys", std::string("a") + signal + "b", {ch('a'), interrupted, ch('b'), end}},
    {"the end is final", std::string("a") + endOfInput + "b", {ch('a'), end}},
    {"empty input", "", {end}},
};

TEST(KeyDecoderTest, DecodesEachCaseOfTheTable) {
    for (const DecoderCase& c : decoderCases) {
        // A mismatch does not end the loop, so the name tells which of the cases failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeAll(c.script), c.expected);
    }
}

TEST(KeyDecoderTest, EndOfInputRepeatsOnEveryLaterCall) {
    ScriptedBytes source("");
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.next(), end);
    // decodeAll() stops at the first EndOfInput, so the second call has to be made by hand.
    EXPECT_EQ(decoder.next(), end);
}

TEST(KeyDecoderTest, ResetForgetsAHalfReadSequence) {
    // The signal makes next() return while "ESC [" is still half read. Without the reset the D
    // would complete a left arrow; after it, D is a plain character.
    ScriptedBytes source(std::string("\x1b[") + signal + "D");
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.next(), interrupted);
    decoder.reset();
    EXPECT_EQ(decoder.next(), ch('D'));
}

}  // namespace
