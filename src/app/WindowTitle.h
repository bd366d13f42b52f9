#pragma once

#include "playback/PlaybackListener.h"

#include <QString>

class QWidget;

// The main window's title follows the playback: the product's name, with the file's name while
// a file plays or is paused.
class WindowTitle : public PlaybackListener {
public:
    // Shows the product's name at once.
    explicit WindowTitle(QWidget &window);

    void statusChanged(const PlaybackStatus &status) override;
    void currentFileChanged(const QString &path) override;
    void playbackStopped() override;

private:
    void show();

    QWidget &window;
    QString fileName;
    bool showsFile = false;
};
