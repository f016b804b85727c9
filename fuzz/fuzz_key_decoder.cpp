// The keyboard decoder on arbitrary terminal bytes. The byte 0xFF followed
// by one more byte stands for a pause (the time asked for passes without a
// byte), a signal waking the wait, or a literal 0xFF; every other byte is
// a byte from the terminal. After the fuzzer's bytes come a pause and the
// letter Q, then the end of the input.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/ByteSource.h"
#include "platform/KeyDecoder.h"

namespace {

constexpr std::uint8_t eventMark = 0xff;

struct Event {
    ByteSource::Outcome outcome;
    std::uint8_t byte = 0;
};

std::vector<Event> eventsOf(std::string_view bytes) {
    std::vector<Event> events;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte != eventMark || i + 1 == bytes.size()) {
            events.push_back({ByteSource::Outcome::Byte, byte});
            continue;
        }
        const auto kind = static_cast<std::uint8_t>(bytes[++i]) % 3;
        if (kind == 0) events.push_back({ByteSource::Outcome::Timeout});
        if (kind == 1) events.push_back({ByteSource::Outcome::Interrupted});
        if (kind == 2) events.push_back({ByteSource::Outcome::Byte, eventMark});
    }
    events.push_back({ByteSource::Outcome::Timeout});
    events.push_back({ByteSource::Outcome::Byte, 'Q'});
    return events;
}

// Plays the events; a wait without limit cannot time out, so a pause met
// by such a wait passes unseen. After the events the input has ended.
class EventSource : public ByteSource {
public:
    explicit EventSource(const std::vector<Event>& events) : events_(events) {}

    Read next(std::chrono::milliseconds timeout) override {
        ++reads;
        while (next_ < events_.size()) {
            const Event& event = events_[next_++];
            if (event.outcome == Outcome::Timeout && timeout == forever) continue;
            return {event.outcome, event.byte};
        }
        ++readsAfterEnd;
        return {Outcome::End, 0};
    }
    bool allTaken() const { return next_ == events_.size(); }

    int reads = 0;
    int readsAfterEnd = 0;

private:
    const std::vector<Event>& events_;
    std::size_t next_ = 0;
};

bool isValidKey(const Key& key) {
    switch (key.kind) {
        case Key::Kind::Character: return key.code >= 32 && key.code <= 126;
        case Key::Kind::Backspace:
        case Key::Kind::Left:
        case Key::Kind::Escape:
        case Key::Kind::Enter:
        case Key::Kind::Refused:
        case Key::Kind::Ignored:
        case Key::Kind::Interrupted:
        case Key::Kind::EndOfInput: return key.code == 0;
    }
    return false;
}

// Without escape sequences, UTF-8, pauses or signals every byte is a key
// of its own, but an LF right after a CR.
bool isPlain(const std::vector<Event>& events) {
    for (std::size_t i = 0; i + 2 < events.size(); ++i) {
        if (events[i].outcome != ByteSource::Outcome::Byte || events[i].byte == 27 || events[i].byte >= 0x80) {
            return false;
        }
    }
    return true;
}

Key plainKey(std::uint8_t byte) {
    if (byte == '\r' || byte == '\n') return Key::of(Key::Kind::Enter);
    if (byte == 8 || byte == 127) return Key::of(Key::Kind::Backspace);
    if (byte >= 32 && byte <= 126) return Key::character(byte);
    return Key::of(Key::Kind::Ignored);
}

void checkPlainDecoding(const std::vector<Event>& events, const std::vector<Key>& keys) {
    std::vector<Key> expected;
    for (std::size_t i = 0; i + 2 < events.size(); ++i) {
        const bool lineFeedAfterCarriageReturn = events[i].byte == '\n' && i > 0 && events[i - 1].byte == '\r';
        if (!lineFeedAfterCarriageReturn) expected.push_back(plainKey(events[i].byte));
    }
    expected.push_back(Key::character('Q'));
    require(keys == expected, "plain bytes give one key each");
}

bool isByte(const Event& event, std::uint8_t byte) {
    return event.outcome == ByteSource::Outcome::Byte && event.byte == byte;
}

bool isPrintableByte(const Event& event) {
    return event.outcome == ByteSource::Outcome::Byte && event.byte >= 32 && event.byte <= 126;
}

// A CR, LF or BS cannot be part of any sequence: it ends a sequence cut
// short and is a key of its own, so after it the decoder is between keys.
// Each CR or LF is therefore one Enter (an LF whose byte before is a CR
// none, also across a signal), and a printable byte whose byte before is
// one of the three is a typed character. The only other Enter is the
// keypad's, ESC O M, which holds an M after an O.
void checkBytesThatEndSequences(const std::vector<Event>& events, const std::vector<Key>& keys) {
    std::size_t enters = 0;
    std::size_t keypadEntersAtMost = 0;
    std::size_t charactersAtLeast = 0;
    const Event* byteBefore = nullptr;
    for (const Event& event : events) {
        if (event.outcome != ByteSource::Outcome::Byte) continue;
        const bool afterCarriageReturn = byteBefore != nullptr && isByte(*byteBefore, '\r');
        if (isByte(event, '\r') || (isByte(event, '\n') && !afterCarriageReturn)) ++enters;
        if (isByte(event, 'M') && byteBefore != nullptr && isByte(*byteBefore, 'O')) ++keypadEntersAtMost;
        const bool afterLineEndOrBackspace =
            byteBefore != nullptr && (isByte(*byteBefore, '\r') || isByte(*byteBefore, '\n') || isByte(*byteBefore, 8));
        if (afterLineEndOrBackspace && isPrintableByte(event)) ++charactersAtLeast;
        byteBefore = &event;
    }
    std::size_t enterKeys = 0;
    std::size_t characterKeys = 0;
    for (const Key& key : keys) {
        enterKeys += key.kind == Key::Kind::Enter;
        characterKeys += key.kind == Key::Kind::Character;
    }
    require(enterKeys >= enters && enterKeys <= enters + keypadEntersAtMost,
            "every CR or LF is one Enter, CR LF together one, and the keypad's Enter is one");
    require(characterKeys >= charactersAtLeast, "a letter after a line end or backspace is typed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Event> events = eventsOf(std::string_view(reinterpret_cast<const char*>(data), size));
    EventSource source(events);
    KeyDecoder decoder(source);

    std::size_t interruptions = 0;
    for (const Event& event : events) interruptions += event.outcome == ByteSource::Outcome::Interrupted;

    std::vector<Key> keys;
    std::size_t interruptedKeys = 0;
    for (;;) {
        const Key key = decoder.next();
        require(isValidKey(key), "every key is of a valid kind");
        if (key.kind == Key::Kind::EndOfInput) break;
        require(keys.size() <= events.size(), "at most one key per event: the decoder always moves on");
        if (key.kind == Key::Kind::Interrupted) {
            ++interruptedKeys;
        } else {
            keys.push_back(key);
        }
    }
    require(source.allTaken(), "every byte is consumed");
    require(interruptedKeys == interruptions, "every signal is reported, once");
    require(!keys.empty() && keys.back() == Key::character('Q'), "after a pause a letter is a letter again");
    require(decoder.next() == Key::of(Key::Kind::EndOfInput), "the end stays the end");
    require(source.readsAfterEnd == 1, "the ended input is not read again");
    checkBytesThatEndSequences(events, keys);
    if (isPlain(events)) checkPlainDecoding(events, keys);
    return 0;
}
