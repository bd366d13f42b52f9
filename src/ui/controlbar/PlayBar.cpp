/*
 * Builds the bar window, its image buttons and the two slider stops from the tables. It lays them
 * out again on each resize of the window and keeps buttons and sliders in step with what the
 * playback reports. Until create has made the window, button, slider and hasControl answer none,
 * barHeight answers 0 and layout does nothing; destroyWindows returns to that state. Buttons keep
 * their own geometry, while the sliders' track rectangles are held here, with each slider's stop
 * placed over its track.
 */
#include "ui/controlbar/PlayBar.h"

#include "platform/CommandEvent.h"
#include "platform/GuiThread.h"
#include "ui/controlbar/BarSlider.h"
#include "ui/controlbar/BarWindow.h"
#include "ui/controlbar/SkinButton.h"

#include <QApplication>

using namespace BarControl;
using namespace BarTables;

// Made on the first call to instance and destroyed by destroyInstance.
std::unique_ptr<PlayBar> PlayBar::single;

namespace {

constexpr int kBarHeightWithoutBackground = 27;
constexpr int kTimeFontPixels = 11;
constexpr int kFocusRoom = 2;

// Integer division truncates, so the time slider's {145, 2, 126, 14} becomes x 217, y 3, width 189
// and height 22.
QRect fromDialogUnits(const QRect &units)
{
    // Base units of that font: 6 pixels across per 4 units, 13 pixels down per 8 units.
    const auto across = [](int u) { return u * 6 / 4; };
    const auto down = [](int u) { return u * 13 / 8; };
    return {across(units.x()), down(units.y()), across(units.width()), down(units.height())};
}

} // namespace

PlayBar::PlayBar(const QString &skinRoot, qreal devicePixelRatio)
    : images(skinRoot, devicePixelRatio)
{}

PlayBar::~PlayBar()
{
    destroyWindows();
}

PlayBar *PlayBar::instance()
{
    if (!single) {
        // Without a QApplication the 1x images are loaded.
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        single = std::make_unique<PlayBar>(QString::fromUtf16(kSkinRoot), ratio);
    }
    return single.get();
}

void PlayBar::destroyInstance()
{
    single.reset();
}

void PlayBar::create(QWidget *parent, QObject *commandTarget)
{
    // A repeated call only changes where commands go; the window and its controls are kept.
    commands = commandTarget;
    if (barWindow)
        return;
    barWindow = new BarWindow(*this, parent);
    for (const TemplateItem &item : barTemplate) {
        const QRect rect = fromDialogUnits(item.rect);
        if (item.id == TimeSlider) {
            timeSliderStop = new BarSlider(TimeSlider, *this, barWindow);
            moveControl(TimeSlider, rect);
        } else if (item.id == VolumeSlider) {
            volumeSliderStop = new BarSlider(VolumeSlider, *this, barWindow);
            moveControl(VolumeSlider, rect);
        } else {
            auto *button = new SkinButton(item.id, *this, barWindow);
            button->setGeometry(rect);
            // The connection lives as long as the button, since the button is its context. A
            // control with no command row gets no connection.
            for (const ButtonCommand &entry : buttonCommands) {
                if (entry.id == item.id) {
                    QObject::connect(
                        button, &QAbstractButton::clicked, button,
                        [this, command = entry.command] { postCommand(commands, command); });
                }
            }
            // The window owns the widgets; this map only finds them, and destroyWindows clears it
            // before the window goes.
            buttons[item.id] = button;
        }
    }
    orderTabStops();
    // The volume shown before the player tells the bar anything.
    volumeSliderStop->setShown(painting.volumeShown(), 100);
    barWindow->show();
}

void PlayBar::orderTabStops()
{
    QWidget *previous = nullptr;
    for (int id : tabOrder) {
        // The sliders are checked first and the buttons otherwise, since both kinds are Tab stops.
        QWidget *stop = slider(id);
        if (!stop)
            stop = button(id);
        if (previous && stop)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

void PlayBar::createFont()
{
    for (const BarControlRow &row : barControls) {
        // Rows with an empty tooltip, the sliders, are passed over, as is every row before create
        // has made the buttons.
        if (*row.tooltip && button(row.id)) {
            // A screen reader reads the button by the same words a tooltip shows.
            button(row.id)->setToolTip(QString::fromUtf16(row.tooltip));
            button(row.id)->setAccessibleName(QString::fromUtf16(row.tooltip));
        }
    }
    QFont timeFont = QApplication::font();
    timeFont.setPixelSize(kTimeFontPixels);
    painting.setTimeFont(timeFont);
}

void PlayBar::destroyWindows()
{
    // Deleting the window deletes the buttons and slider stops with it; the QPointer members then
    // read null.
    buttons.clear();
    delete barWindow.data();
    barWindow = nullptr;
}

QWidget *PlayBar::window() const
{
    return barWindow;
}

int PlayBar::barHeight() const
{
    if (!barWindow)
        return 0;
    // A background that does not decode measures 0 high; the bar keeps its plain height then.
    const QImage *background = images.background();
    // For example, a background that decodes at 0 high still leaves the bar 27 pixels high.
    if (!background || BarSkin::sizeOf(*background).height() == 0)
        return kBarHeightWithoutBackground;
    return BarSkin::sizeOf(*background).height();
}

SkinButton *PlayBar::button(int id) const
{
    if (!barWindow)
        return nullptr;
    const auto found = buttons.find(id);
    return found == buttons.end() ? nullptr : found->second;
}

BarSlider *PlayBar::slider(int id) const
{
    if (!barWindow)
        return nullptr;
    return id == TimeSlider ? timeSliderStop : id == VolumeSlider ? volumeSliderStop : nullptr;
}

bool PlayBar::hasControl(int id) const
{
    // Both sliders count once the window exists; a button counts only if it is in the map.
    return barWindow && (id == TimeSlider || id == VolumeSlider || button(id));
}

QRect PlayBar::controlRect(int id) const
{
    if (!hasControl(id))
        return {};
    if (id == TimeSlider)
        return timeSlider;
    if (id == VolumeSlider)
        return volumeSlider;
    // A button's geometry is already in bar coordinates, since the bar window is its parent.
    return button(id)->geometry();
}

void PlayBar::moveControl(int id, const QRect &rect)
{
    // The tracks are kept here because controlRect answers for the sliders from these rectangles.
    if (id == TimeSlider)
        timeSlider = rect;
    else if (id == VolumeSlider)
        volumeSlider = rect;
    else if (SkinButton *control = button(id))
        control->setGeometry(rect);
    // A slider's stop covers its track with a little room above and below for the focus mark.
    if (BarSlider *stop = slider(id))
        stop->setGeometry(rect.adjusted(0, -kFocusRoom, 0, kFocusRoom));
}

// Places a control with one edge at x and returns the x for the next control, leaving a 1-pixel
// gap. With a 22x14 image in a 27-high bar, x 1 going right gives the rect (1, 6, 22, 14) and
// returns 24. Going left from 500, the control starts at 478 and the call returns 477. A control
// with no image keeps its place and takes no room.
int PlayBar::placeControl(int id, int x, int direction, int yOffset)
{
    const QImage *image = images.imageFor(id);
    if (!hasControl(id) || !image)
        return x;
    const QSize size = BarSkin::sizeOf(*image);
    const int y = (barHeight() - size.height()) / 2 + yOffset;
    if (direction > 0) {
        moveControl(id, QRect(QPoint(x, y), size));
        return x + size.width() + 1;
    }
    moveControl(id, QRect(QPoint(x - size.width(), y), size));
    return x - size.width() - 1;
}

void PlayBar::placeTimeBar(int x, int width)
{
    const QImage *image = images.imageFor(TimeSlider);
    if (!hasControl(TimeSlider) || !image)
        return;
    const int height = BarSkin::sizeOf(*image).height();
    // The time track sits 4 pixels below the centre.
    moveControl(TimeSlider, QRect(x, (barHeight() - height) / 2 + 4, width, height));
}

void PlayBar::layout(int width)
{
    if (!barWindow)
        return;
    int x = 1;
    // The two buttons of a shared place start at the same x, and only the second one's return
    // moves x on.
    placeControl(Open, x, +1, 0);
    x = placeControl(Stop, x, +1, 0);
    placeControl(Play, x, +1, 0);
    x = placeControl(Pause, x, +1, 0);
    x = placeControl(Previous, x, +1, 0);
    // The time track fills the space from just after Next to the left of the volume slider.
    const int timeLeft = placeControl(Next, x, +1, 0);

    x = width - 1;
    placeControl(FullScreen, x, -1, 0);
    x = placeControl(LeaveFullScreen, x, -1, 0);
    // Mute and the volume slider sit 3 pixels below the centre.
    x = placeControl(Mute, x, -1, 3);
    const int volumeLeft = placeControl(VolumeSlider, x, -1, 3);
    placeTimeBar(timeLeft, volumeLeft - timeLeft);

    barWindow->update();
    // The painting is composed again for the window's current size.
    painting.compose(QSize(width, barWindow->height()));
}

void PlayBar::enableButton(int id, bool enabled)
{
    if (SkinButton *control = button(id))
        control->setEnabled(enabled);
}

void PlayBar::showButton(int id, bool shown)
{
    if (SkinButton *control = button(id))
        control->setVisible(shown);
}

void PlayBar::refreshButtons(const PlaybackStatus &status)
{
    Q_ASSERT(isGuiThread());
    // Any state other than Playing or Paused takes the idle set.
    const ButtonSet &set = status.state == PlaybackState::Playing  ? playingButtons
                           : status.state == PlaybackState::Paused ? pausedButtons
                                                                   : idleButtons;
    // The focused button is read before any button is hidden, since hiding takes the focus away.
    const int focused = focusedButton();
    for (int id : set.hidden) {
        enableButton(id, false);
        showButton(id, false);
    }
    for (int id : set.shown) {
        enableButton(id, true);
        showButton(id, true);
    }
    // Previous and Next always show; whether they work follows canSkip.
    for (int id : {Previous, Next}) {
        enableButton(id, status.canSkip);
        showButton(id, true);
    }
    if (status.state != PlaybackState::Playing) {
        // Play is the shown button of its place both paused and idle, so canPlay decides whether
        // it is enabled, over the set's choice.
        enableButton(Play, status.canPlay);
        showButton(Play, true);
    }
    // The full-screen buttons follow the flag last set by setFullScreen.
    enableButton(FullScreen, !fullScreen);
    showButton(FullScreen, !fullScreen);
    enableButton(LeaveFullScreen, fullScreen);
    showButton(LeaveFullScreen, fullScreen);
    passFocus(focused);
}

int PlayBar::focusedButton() const
{
    for (const auto &[id, control] : buttons) {
        if (control->hasFocus())
            return id;
    }
    return 0;
}

// A button hidden while it had the focus hands it to the one shown in its place, so that the
// keyboard stays where it was: Return on Pause leaves the focus on Play.
void PlayBar::passFocus(int from)
{
    // An id of 0 finds no button, and a button that still shows keeps its focus.
    const SkinButton *gone = button(from);
    if (!gone || !gone->isHidden())
        return;
    for (const auto &[first, second] : sharedPlaces) {
        // Only the pair that holds from gives a partner.
        SkinButton *shown = from == first    ? button(second)
                            : from == second ? button(first)
                                             : nullptr;
        if (shown && !shown->isHidden() && shown->isEnabled())
            shown->setFocus(Qt::OtherFocusReason);
    }
}

void PlayBar::updateProgress(qint64 time, qint64 length)
{
    Q_ASSERT(isGuiThread());
    // The painting gets the raw milliseconds; the slider converts them to seconds itself.
    painting.updateProgress(time, length);
    if (BarSlider *stop = slider(TimeSlider))
        stop->setShown(time, length);
}

void PlayBar::updateVolume(int shown)
{
    Q_ASSERT(isGuiThread());
    painting.updateVolume(shown);
    if (BarSlider *stop = slider(VolumeSlider))
        stop->setShown(shown, 100);
}

void PlayBar::reset()
{
    Q_ASSERT(isGuiThread());
    // Only the input is reset; the painting keeps the time and volume it last showed.
    input.reset();
}
