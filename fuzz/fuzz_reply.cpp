// Reply reading and forming from arbitrary key sequences. Each byte is one
// key (a few small codes are the editing keys, Enter, an interruption or
// Ctrl-Break; every other byte is a typed character of that code, which
// the console must refuse outside 32..126). Replies are read until the
// keys run out or Ctrl-Break ends the program; each is checked against the
// line the keys typed, and the echo on the screen against the same line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "frontends/dialogue/Console.h"
#include "frontends/dialogue/ProgramEnd.h"
#include "frontends/dialogue/ScreenModel.h"
#include "io/TextFile.h"
#include "support/ConsoleFakes.h"
#include "support/MemoryFileSystem.h"

namespace {

constexpr int promptRow = 10;
constexpr int promptColumn = 50;

enum KeyByte : std::uint8_t { backspace, left, escape, enter, ignored, interrupted, breakKey, enterAgain, refused };

// Plays the fuzzer's bytes as keys; the break key sets the break flag as
// the terminal's signal handler would and wakes the wait.
class FuzzKeyboard : public Keyboard {
public:
    FuzzKeyboard(std::string_view bytes, FakeBreakFlag& breakFlag) : bytes_(bytes), breakFlag_(breakFlag) {}

    Key waitKey() override {
        if (next_ == bytes_.size()) return Key::of(Key::Kind::EndOfInput);
        const auto byte = static_cast<std::uint8_t>(bytes_[next_++]);
        switch (byte) {
            case backspace: return Key::of(Key::Kind::Backspace);
            case left: return Key::of(Key::Kind::Left);
            case escape: return Key::of(Key::Kind::Escape);
            case enter:
            case enterAgain: return Key::of(Key::Kind::Enter);
            case ignored: return Key::of(Key::Kind::Ignored);
            case refused: return Key::of(Key::Kind::Refused);
            case interrupted: return Key::of(Key::Kind::Interrupted);
            case breakKey: breakFlag_.set = true; return Key::of(Key::Kind::Interrupted);
            default: return Key::character(byte);
        }
    }
    void discardPending() override { next_ = bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t next_ = 0;
    FakeBreakFlag& breakFlag_;
};

// The reply of a typed line, by the rules: leading blanks skipped, then the
// text inside double quotes (to the end when the closing one is missing),
// or else the text up to the first comma.
std::string replyOf(const std::string& typed) {
    const std::size_t start = typed.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    if (typed[start] == '"') {
        const std::size_t close = typed.find('"', start + 1);
        return typed.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
    }
    return typed.substr(start, typed.find(',', start) - start);
}

// What formReply gives for any bytes at all, typed or not.
void checkFormedReply(std::string_view typed) {
    const Text reply = Console::formReply(typed);
    require(typed.find(reply) != std::string_view::npos, "a reply is a part of the typed line");
    require(reply == replyOf(std::string(typed)), "formReply follows the reply rules");
    const std::size_t start = typed.find_first_not_of(' ');
    const bool quoted = start != std::string_view::npos && typed[start] == '"';
    if (quoted) {
        require(reply.find('"') == std::string::npos, "a quoted reply holds no quote");
    } else {
        require(reply.find(',') == std::string::npos, "an unquoted reply holds no comma");
        require(reply.empty() || (reply[0] != ' ' && reply[0] != '"'), "an unquoted reply starts with neither");
    }
}

// The screen cell that the i-th typed character (from 0) is echoed to.
const ScreenModel::Cell& echoCell(const ScreenModel& screen, std::size_t i) {
    const std::size_t offset = promptColumn - 1 + i;
    return screen.cell(promptRow + static_cast<int>(offset / ScreenModel::columns),
                       static_cast<int>(offset % ScreenModel::columns) + 1);
}

struct Model {
    std::string typed;
    bool breakPending = false;
};

// Applies the keys of one reply to the model; returns how the reply ends:
// Enter, the break or the end of the keys. A refused character leaves a gap
// in the line, and Enter does not take a line with a gap until it is erased
// back to where the gap came.
enum class Ending { Enter, Break, KeysEnded };

Ending typeOneReply(std::string_view bytes, std::size_t& next, Model& model) {
    model.typed.clear();
    bool gap = false;
    std::size_t gapAt = 0;
    const auto refuse = [&] {
        if (!gap) gapAt = model.typed.size();
        gap = true;
    };
    for (;;) {
        if (model.breakPending) return Ending::Break;
        if (next == bytes.size()) return Ending::KeysEnded;
        const auto byte = static_cast<std::uint8_t>(bytes[next++]);
        switch (byte) {
            case backspace:
            case left:
                if (!model.typed.empty()) model.typed.pop_back();
                if (model.typed.size() <= gapAt) gap = false;
                break;
            case escape:
                model.typed.clear();
                gap = false;
                break;
            case enter:
            case enterAgain:
                if (!gap) return Ending::Enter;
                break;
            case ignored:
            case interrupted: break;
            case refused: refuse(); break;
            case breakKey: model.breakPending = true; break;
            default:
                if (byte >= 32 && byte <= 126 && model.typed.size() < Console::maxReplyLength) {
                    model.typed.push_back(static_cast<char>(byte));
                } else {
                    refuse();
                }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkFormedReply(bytes);

    ScreenModel screen;
    FakeBreakFlag breakFlag;
    FuzzKeyboard keyboard(bytes, breakFlag);
    CountingDisplay display;
    MemoryFileSystem disk;
    TextFile files(disk);
    Console console(screen, keyboard, breakFlag, display);

    Model model;
    std::size_t next = 0;
    for (;;) {
        console.clearScreen();
        console.moveCursor(promptRow, promptColumn);
        const Ending ending = typeOneReply(bytes, next, model);
        Text reply;
        try {
            reply = console.readReply();
        } catch (const ProgramEnd& end) {
            require(ending != Ending::Enter, "a reply ended by Enter is returned");
            require(end.status == (ending == Ending::Break ? breakFlag.status : 1),
                    "the break ends with its status, the end of the keys with 1");
            require(!breakFlag.set, "the break flag is cleared when acted on");
            return 0;
        }
        require(ending == Ending::Enter, "only Enter returns a reply");
        require(reply.size() <= Console::maxReplyLength, "a reply holds at most 255 characters");
        for (const char c : reply) require(c >= 32 && c <= 126, "a reply holds only codes 32 to 126");
        require(reply == replyOf(model.typed), "the reply is formed from the typed line");

        for (std::size_t i = 0; i <= Console::maxReplyLength; ++i) {
            const std::uint8_t shown = i < model.typed.size() ? static_cast<std::uint8_t>(model.typed[i]) : ' ';
            require(echoCell(screen, i).character == shown, "the typed line is echoed, erased cells blank");
        }
        const std::size_t end = promptColumn - 1 + model.typed.size();
        require(screen.cursorRow() == promptRow + static_cast<int>(end / ScreenModel::columns) + 1 &&
                    screen.cursorColumn() == 1,
                "Enter leaves the cursor at the start of the next row");
    }
}
