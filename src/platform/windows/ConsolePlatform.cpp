/*
 * Ties the break flag, keyboard and renderer into one start and one finish, with the destructor
 * restoring the keyboard when finish was not completed.
 */
#include "platform/windows/ConsolePlatform.h"

ConsolePlatform::ConsolePlatform()
    : cells_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      renderer_(cells_, clock_),
      keyboard_(::GetStdHandle(STD_INPUT_HANDLE), break_.wakeEvent(), break_) {}

ConsolePlatform::~ConsolePlatform() {
    if (!finished_) keyboard_.restore();
}

void ConsolePlatform::start() {
    break_.install();
    keyboard_.enter();
    cells_.showCursor(true);
}

void ConsolePlatform::finish(ScreenModel& screen, PromptPlace place) {
    renderer_.refresh(screen);
    renderer_.handBack(screen, place);
    keyboard_.restore();
    // Set last, so that an exception above still leaves the restore to the destructor.
    finished_ = true;
}
