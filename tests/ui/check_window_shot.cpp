// Grabs the program's window from the X server, keeps the picture, and checks it against the
// window's expected geometry: the logo centred on the black pane (or, for a file with a cover,
// the cover in its place with the title line below), the "Powered by" link 5 px from the pane's
// top and right edges, and the control bar's buttons and sliders where its layout table puts
// them, showing Pause while playing and Play while paused.
//
// Given a picture of the whole screen instead (a compositor's screenshot, where no window can be
// grabbed), it finds the window's client area there by its control bar: the Stop button at the
// bar's left, the full-screen button 33 px before its right end, the black pane above it up to
// the frame or the screen's top. A client area that covers the picture is in full-screen mode,
// and shows the Leave Full Screen button; one without a bar is too, the bar hidden, the pane
// covering it all.
//
// Usage: check_window_shot <window id>|<screen.png> <skin folder> playing|paused|cover:RRGGBB
//                          <picture.png>
// (cover: playing a file whose square cover has that solid colour)
// Prints one line per check, the client area's size and the time slider knob's place among
// them, and exits with 1 if any fails.

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Antialiasing and PNG decoding agree to the last bit here; the margin only forgives rounding.
constexpr int kTolerance = 3;
constexpr int kLinkMargin = 5;
constexpr QRgb kLinkColor = 0xC0C0C0;

int failures = 0;

// report(ok, printf-style description of the check and what was seen)
template<typename... Args>
void report(bool ok, const char *format, Args... args)
{
    std::printf("%s: ", ok ? "ok" : "FAIL");
    std::printf(format, args...);
    std::printf("\n");
    if (!ok)
        ++failures;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

QImage loadSkin(const QString &folder, const QString &name)
{
    QImage image(folder + u'/' + name + u".png"_s);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s/%s.png\n", qPrintable(folder), qPrintable(name));
        std::exit(2);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Pixels of `image` that are fully opaque must appear unchanged at `at`: whatever lies beneath
// cannot show through them. Returns how many differ, or -1 if the image lies outside the shot.
int opaqueMismatches(const QImage &shot, const QImage &image, QPoint at)
{
    if (!shot.rect().contains(QRect(at, image.size())))
        return -1;
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255 && !near(pixel, shot.pixel(at.x() + x, at.y() + y)))
                ++mismatches;
        }
    return mismatches;
}

int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255;
    return count;
}

void expectImageAt(const QImage &shot, const QImage &image, QPoint at, const char *name)
{
    const int mismatches = opaqueMismatches(shot, image, at);
    const int opaque = opaquePixels(image);
    report(mismatches == 0 && opaque > 0, "%s at (%d, %d): %d of %d opaque pixels differ", name,
           at.x(), at.y(), mismatches, opaque);
}

void expectImageNotAt(const QImage &shot, const QImage &image, QPoint at, const char *name)
{
    report(opaqueMismatches(shot, image, at) > 0, "%s is not shown at (%d, %d)", name, at.x(),
           at.y());
}

// The first x in [from, to] where the image's opaque pixels match at row y. A search tries many
// places, most of which differ at once: each is left at its first pixel that differs.
std::optional<int> findImageInRow(const QImage &shot, const QImage &image, int y, int from, int to)
{
    struct Opaque {
        QPoint at;
        QRgb color;
    };
    std::vector<Opaque> opaque;
    for (int iy = 0; iy < image.height(); ++iy)
        for (int ix = 0; ix < image.width(); ++ix)
            if (const QRgb pixel = image.pixel(ix, iy); qAlpha(pixel) == 255)
                opaque.push_back({QPoint(ix, iy), pixel});
    for (int x = from; x <= to; ++x) {
        if (!shot.rect().contains(QRect(QPoint(x, y), image.size())))
            continue;
        const bool shown = std::all_of(opaque.cbegin(), opaque.cend(), [&](const Opaque &p) {
            return near(p.color, shot.pixel(x + p.at.x(), y + p.at.y()));
        });
        if (shown)
            return x;
    }
    return std::nullopt;
}

void expectKnob(const QImage &shot, const QImage &knob, QRect slider, const char *name)
{
    const std::optional<int> x =
        findImageInRow(shot, knob, slider.y(), slider.left(), slider.right() + 1 - knob.width());
    report(x.has_value(), "%s knob within x %d..%d at y %d: found at x %d", name, slider.left(),
           slider.right(), slider.y(), x.value_or(-1));
}

// The logo drawn on black, compared pixel by pixel, so an offset of one pixel shows.
void expectLogo(const QImage &shot, const QImage &logo, QRect pane)
{
    QImage expected(logo.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    QPainter(&expected).drawImage(0, 0, logo);
    const QPoint at(pane.x() + (pane.width() - logo.width()) / 2,
                    pane.y() + (pane.height() - logo.height()) / 2);
    int mismatches = 0;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            if (!near(expected.pixel(x, y), shot.pixel(at.x() + x, at.y() + y)))
                ++mismatches;
    report(mismatches == 0, "logo centred at (%d, %d) in a %d x %d pane: %d pixels differ", at.x(),
           at.y(), pane.width(), pane.height(), mismatches);
}

// Where the shot is a light grey, as text in the link's silver is, outside the area left out.
QRect silverInk(const QImage &shot, QRect within, QRect leftOut = QRect())
{
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            const bool grey = qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
            if (!leftOut.contains(x, y) && grey && qRed(pixel) > qRed(kLinkColor) / 3)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// The link's ink, in its own colour, outside the logo, in the band at the pane's top (the title
// line has the same colour at the bottom). Its box starts a glyph's bearing inside the label,
// which sits 5 px from the top and right edges.
void expectLink(const QImage &shot, QRect pane, QRect logoArea)
{
    const QRect ink =
        silverInk(shot, QRect(pane.left(), pane.top(), pane.width(), kLinkMargin + 30), logoArea);
    const int right = pane.right() - kLinkMargin;
    const int top = pane.top() + kLinkMargin;
    const bool placed = !ink.isEmpty() && ink.right() <= right && ink.right() >= right - 2 &&
                        ink.top() >= top && ink.top() <= top + 4 && ink.bottom() < top + 24;
    report(placed, "link ink %d,%d to %d,%d; its label ends at x %d and starts at y %d", ink.left(),
           ink.top(), ink.right(), ink.bottom(), right, top);
}

// A square cover of one colour in the logo's place: centred in the pane, as high as the bands
// for the link above and the title below leave, unbroken by the logo; the title line in the
// link's silver centred below it. Returns the cover's area.
QRect expectCover(const QImage &shot, QRect pane, QRgb color)
{
    QRect cover;
    for (int y = pane.top(); y <= pane.bottom(); ++y)
        for (int x = pane.left(); x <= pane.right(); ++x)
            if (near(shot.pixel(x, y), color))
                cover |= QRect(x, y, 1, 1);
    int stray = 0;
    for (int y = cover.top(); y <= cover.bottom(); ++y)
        for (int x = cover.left(); x <= cover.right(); ++x)
            stray += !near(shot.pixel(x, y), color);
    const int left = cover.left() - pane.left();
    const int right = pane.right() - cover.right();
    const int top = cover.top() - pane.top();
    const int bottom = pane.bottom() - cover.bottom();
    report(!cover.isEmpty() && stray == 0 && std::abs(left - right) <= 1 &&
               std::abs(top - bottom) <= 1 && std::abs(cover.width() - cover.height()) <= 1 &&
               top >= 20 && top <= 40,
           "cover %d x %d at (%d, %d): %d pixels inside of another colour; %d/%d px to the "
           "left/right, %d/%d px above/below",
           cover.width(), cover.height(), cover.left(), cover.top(), stray, left, right, top,
           bottom);
    const QRect title =
        silverInk(shot, QRect(pane.left(), cover.bottom() + 1, pane.width(), bottom));
    report(!title.isEmpty() && std::abs(title.center().x() - pane.center().x()) <= 3,
           "title line %d,%d to %d,%d, centred below the cover", title.left(), title.top(),
           title.right(), title.bottom());
    return cover;
}

struct Skin {
    QImage logo, barBackground, open, stop, play, pause, previous, next, mute, fullScreen,
        leaveFullScreen, timeKnob, volumeKnob, timeTrack, volumeTrack;
};

Skin loadSkinSet(const QString &folder)
{
    const auto load = [&](const char16_t *name) {
        return loadSkin(folder, QString::fromUtf16(name));
    };
    return {load(u"142"),
            load(u"IDB_BAR_BKG"),
            load(u"IDB_OPEN"),
            load(u"IDB_STOP"),
            load(u"IDB_PLAY"),
            load(u"IDB_PAUSE"),
            load(u"IDB_PREV"),
            load(u"IDB_NEXT"),
            load(u"IDB_MUTE"),
            load(u"IDB_FULLSCREEN1"),
            load(u"IDB_FULLSCREEN2"),
            load(u"IDB_TIME_BALL"),
            load(u"IDB_VOLUME_BALL"),
            load(u"IDB_TIME_BKG"),
            load(u"IDB_VOLUME_BAR")};
}

// Buttons sit centred on the bar's height; the mute button and the volume slider 3 px lower,
// the time slider 4 px lower.
void checkBar(const QImage &shot, const Skin &skin, bool playing, bool fullScreen)
{
    const int width = shot.width();
    const int barHeight = skin.barBackground.height();
    const int barTop = shot.height() - barHeight;
    const auto at = [&](int x, const QImage &image, int lower = 0) {
        return QPoint(x, barTop + (barHeight - image.height()) / 2 + lower);
    };
    const QImage &shown = playing ? skin.pause : skin.play;
    const QImage &hidden = playing ? skin.play : skin.pause;
    expectImageAt(shot, skin.stop, at(1, skin.stop), "Stop");
    expectImageNotAt(shot, skin.open, at(1, skin.open), "Open");
    expectImageAt(shot, shown, at(38, shown), playing ? "Pause" : "Play");
    expectImageNotAt(shot, hidden, at(38, hidden), playing ? "Play" : "Pause");
    expectImageAt(shot, skin.previous, at(75, skin.previous), "Previous");
    expectImageAt(shot, skin.next, at(112, skin.next), "Next");
    expectImageAt(shot, skin.mute, at(width - 62, skin.mute, 3), "Mute");
    const QImage &screenMode = fullScreen ? skin.leaveFullScreen : skin.fullScreen;
    expectImageAt(shot, screenMode, at(width - 33, screenMode),
                  fullScreen ? "Leave Full Screen" : "Full Screen");

    const QPoint time = at(149, skin.timeTrack, 4);
    expectKnob(shot, skin.timeKnob, QRect(time, QSize(width - 281, skin.timeKnob.height())),
               "time slider");
    const QPoint volume = at(width - 131, skin.volumeTrack, 3);
    expectKnob(shot, skin.volumeKnob, QRect(volume, skin.volumeTrack.size()), "volume slider");
}

struct ClientArea {
    QRect rect;
    bool barShown = true;
};

// Where a whole screen's picture shows the window's client area, found by its control bar; the
// whole picture when no bar shows (full screen, the bar hidden); none when the bar's ends are
// not where the layout puts them.
std::optional<ClientArea> findClientArea(const QImage &screen, const Skin &skin)
{
    const int barHeight = skin.barBackground.height();
    const int stopTop = (barHeight - skin.stop.height()) / 2;
    for (int y = stopTop; y + skin.stop.height() <= screen.height(); ++y) {
        const std::optional<int> stop =
            findImageInRow(screen, skin.stop, y, 0, screen.width() - skin.stop.width());
        if (!stop)
            continue;
        const int left = *stop - 1;
        const int barTop = y - stopTop;
        std::optional<int> right;
        for (const QImage *button : {&skin.fullScreen, &skin.leaveFullScreen}) {
            const int buttonY = barTop + (barHeight - button->height()) / 2;
            if (const auto x = findImageInRow(screen, *button, buttonY, left,
                                              screen.width() - button->width()))
                right = *x + 33;
        }
        if (!right || left < 0)
            return std::nullopt;
        int top = barTop;
        while (top > 0 && near(screen.pixel(left, top - 1), qRgb(0, 0, 0)))
            --top;
        return ClientArea{QRect(left, top, *right - left, barTop + barHeight - top)};
    }
    return ClientArea{screen.rect(), false};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool withCover = args.size() == 5 && args[3].startsWith(u"cover:"_s);
    bool colorOk = false;
    const QRgb coverColor = withCover ? args[3].mid(6).toUInt(&colorOk, 16) | 0xFF000000 : 0;
    if (args.size() != 5 ||
        (args[3] != u"playing"_s && args[3] != u"paused"_s && !(withCover && colorOk))) {
        std::fprintf(stderr, "usage: check_window_shot <window id>|<screen.png> <skin folder> "
                             "playing|paused|cover:RRGGBB <picture.png>\n");
        return 2;
    }
    const Skin skin = loadSkinSet(args[2]);
    QImage shot;
    bool fullScreen = false;
    bool barShown = true;
    if (QFileInfo(args[1]).isFile()) {
        const QImage screen = QImage(args[1]).convertToFormat(QImage::Format_RGB32);
        const std::optional<ClientArea> client =
            screen.isNull() ? std::nullopt : findClientArea(screen, skin);
        if (!client) {
            std::fprintf(stderr, "no window in %s\n", qPrintable(args[1]));
            screen.save(args[4]);
            return 1;
        }
        shot = screen.copy(client->rect);
        fullScreen = client->rect == screen.rect();
        barShown = client->barShown;
    } else {
        bool ok = false;
        const WId window = args[1].toULongLong(&ok, 0);
        QScreen *screen = app.primaryScreen();
        if (!ok || !screen)
            return 2;
        shot = screen->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
    }
    if (shot.isNull() || !shot.save(args[4])) {
        std::fprintf(stderr, "could not grab window %s into %s\n", qPrintable(args[1]),
                     qPrintable(args[4]));
        return 2;
    }
    std::printf("window %d x %d%s%s, kept as %s\n", shot.width(), shot.height(),
                fullScreen ? ", full screen" : "", barShown ? "" : ", its bar hidden",
                qPrintable(args[4]));

    const int barHeight = barShown ? skin.barBackground.height() : 0;
    const QRect pane(0, 0, shot.width(), shot.height() - barHeight);
    const QRect logoArea(
        QPoint((pane.width() - skin.logo.width()) / 2, (pane.height() - skin.logo.height()) / 2),
        skin.logo.size());
    if (withCover) {
        expectCover(shot, pane, coverColor);
        expectLink(shot, pane, QRect());
    } else {
        expectLogo(shot, skin.logo, pane);
        expectLink(shot, pane, logoArea);
    }
    if (barShown)
        checkBar(shot, skin, args[3] != u"paused"_s, fullScreen);
    return failures == 0 ? 0 : 1;
}
