#pragma once

#include "console/ScreenModel.h"

// Something that mirrors the screen model for the operator. refresh brings
// it up to date now; refreshSoon may wait until enough time has passed
// since the last update, so that frequent writes cost little.
class Display {
public:
    virtual ~Display() = default;
    virtual void refresh(ScreenModel& screen) = 0;
    virtual void refreshSoon(ScreenModel& screen) = 0;
};
