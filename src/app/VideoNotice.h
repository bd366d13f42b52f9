#pragma once

#include "playback/PlaybackListener.h"

#include <QPointer>

class QMessageBox;
class QWidget;

// Tells the user that the video of the file that plays cannot be shown (on Wayland, where
// libvlc 3 draws none), while its sound plays on: a box beside the main window that nothing
// waits for. A later file's notice takes over a box still open, so boxes never pile up.
class VideoNotice : public PlaybackListener {
public:
    explicit VideoNotice(QWidget *window);

    void videoNotShown(const QString &path) override;

private:
    QWidget *window;
    QPointer<QMessageBox> box;
};
