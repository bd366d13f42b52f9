#pragma once

#include "platform/CommandEvent.h"

#include <QEvent>
#include <QList>
#include <QStringList>
#include <QWidget>

// Stands in for the main window: parents the views and records the commands and the layout
// requests posted to it.
class RecordingWindow : public QWidget {
public:
    QList<int> commands;
    QStringList commandTexts; // beside commands, the text each one carried
    int layoutRequests = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == CommandEvent::kType) {
            commands << static_cast<CommandEvent *>(event)->id();
            commandTexts << static_cast<CommandEvent *>(event)->text();
            return true;
        }
        if (event->type() == kMainLayoutRequest) {
            ++layoutRequests;
            return true;
        }
        return QWidget::event(event);
    }
};
