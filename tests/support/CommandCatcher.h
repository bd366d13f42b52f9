#pragma once

#include "platform/CommandEvent.h"

#include <QList>
#include <QObject>

// Takes the commands posted to the object it filters (the main window) and records them
// instead of carrying them out.
struct CommandCatcher : QObject {
    QList<int> ids;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != CommandEvent::kType)
            return false;
        ids << static_cast<CommandEvent *>(event)->id();
        return true;
    }
};
