#pragma once

#include "playback/PlaybackListener.h"
#include "ui/controlbar/BarInput.h"
#include "ui/controlbar/BarPainting.h"
#include "ui/controlbar/BarSkin.h"
#include "ui/controlbar/BarTables.h"
#include "ui/views/SkinImage.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <map>
#include <memory>

class BarSlider;
class BarWindow;
class PlaybackControl;
class QPainter;
class QWidget;
class SkinButton;

// The skinned strip along the bottom of the main window: image buttons that post commands to
// the target it is given (the main window), a time slider with the length and position above it,
// and a volume slider. It follows the playback as a listener, and the screen mode as it is told.
// This class holds the window, the skin and the layout; BarPainting draws, BarInput takes the
// sliders' input and hides the bar in full-screen mode. Everything runs on the GUI thread.
class PlayBar : public PlaybackListener {
public:
    // Loads the skin from root, taking the @2x images when devicePixelRatio is above 1.
    explicit PlayBar(const QString &skinRoot = QString::fromUtf16(kSkinRoot),
                     qreal devicePixelRatio = 1.0);
    ~PlayBar() override;
    Q_DISABLE_COPY_MOVE(PlayBar)

    static PlayBar *instance();
    static void destroyInstance();

    // Makes the bar's window as a child of parent. The buttons' commands and the requests for a
    // new layout are posted to commandTarget; none drops them.
    void create(QWidget *parent, QObject *commandTarget);
    void createFont();
    void destroyWindows();
    // The bar window, for the main window to place; none before create.
    QWidget *window() const;
    int barHeight() const;
    void layout(int width);
    // Where the sliders send the user's seeks and volume.
    void setControl(PlaybackControl *control) { input.setControl(control); }
    QObject *commandTarget() const { return commands; }
    // Whether the main window is in full-screen mode; the buttons show it from the next
    // refreshButtons on.
    void setFullScreen(bool on) { fullScreen = on; }

    const BarSkin &skin() const { return images; }
    bool hasControl(int id) const;
    // Where a control stands in bar coordinates; an empty rectangle for an unknown id.
    QRect controlRect(int id) const;
    SkinButton *button(int id) const;
    // The stand-in of a slider for the keyboard and assistive technology; none before create.
    BarSlider *slider(int id) const;
    qint64 shownLength() const { return painting.shownLength(); }

    // What the playback tells the bar.
    void reset();
    void refreshButtons(const PlaybackStatus &status);
    void updateProgress(qint64 time, qint64 length);
    void updateVolume(int shown);

    void statusChanged(const PlaybackStatus &status) override { refreshButtons(status); }
    void progressChanged(qint64 time, qint64 length) override { updateProgress(time, length); }
    // Muted shows as 0.
    void volumeChanged(int volume, bool muted) override { updateVolume(muted ? 0 : volume); }
    void playbackStopped() override { reset(); }

    void onPaint(QPainter &painter, const QRegion &exposed) { painting.onPaint(painter, exposed); }
    void drawButton(QPainter &painter, int id, bool pressed) const
    {
        painting.drawButton(painter, id, pressed);
    }

    void beginTrack(QPoint point) { input.beginTrack(point); }
    void track(int x) { input.track(x); }
    void endTrack() { input.endTrack(); }
    void moveSlider(int id, qint64 value) { input.moveSlider(id, value); }
    bool isCapturing() const { return input.isCapturing(); }

    void autoHide() { input.autoHide(); }
    void startAutoHide() { input.startAutoHide(); }
    void stopAutoHide() { input.stopAutoHide(); }

private:
    void moveControl(int id, const QRect &rect);
    int placeControl(int id, int x, int direction, int yOffset);
    void placeTimeBar(int x, int width);
    void showButton(int id, bool shown);
    void enableButton(int id, bool enabled);
    void orderTabStops();
    // The id of the bar's button that has the focus; 0 for none.
    int focusedButton() const;
    void passFocus(int from);

    BarSkin images;
    BarPainting painting{*this};
    BarInput input{*this};
    QPointer<BarWindow> barWindow;
    QPointer<QObject> commands;
    bool fullScreen = false;
    std::map<int, SkinButton *> buttons;
    QPointer<BarSlider> timeSliderStop;
    QPointer<BarSlider> volumeSliderStop;
    QRect timeSlider;
    QRect volumeSlider;

    static std::unique_ptr<PlayBar> single;
};
