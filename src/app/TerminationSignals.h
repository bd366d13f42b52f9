#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP into the program's close, so a terminal's Ctrl+C, a
// session's shutdown or a closed terminal end it through its usual exit sequence, with exit
// code 0. The advertisement panel cannot keep it open, and a further signal while the close
// runs is taken by the same handler, so it does not cut the close short.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    Q_DISABLE_COPY_MOVE(TerminationSignals)

private:
    void onSignal();

    QSocketNotifier *notifier = nullptr;
};
