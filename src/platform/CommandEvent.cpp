/*
 * Registers two event types with Qt during static initialisation and posts events of them, queued,
 * to a receiver; Qt's event queue then owns and deletes each event.
 */
#include "platform/CommandEvent.h"

#include <QCoreApplication>

const QEvent::Type CommandEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Only the low 16 bits of the id are kept, which every CommandId fits.
CommandEvent::CommandEvent(int id, const QString &text)
    : QEvent(kType)
    , commandId(id & 0xFFFF)
    , commandText(text)
{}

void postCommand(QObject *receiver, int id, const QString &text)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new CommandEvent(id, text));
}

const QEvent::Type kMainLayoutRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

void postMainLayoutRequest(QObject *receiver)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new QEvent(kMainLayoutRequest));
}
