/*
 * A label in the link colour that opens its target through the desktop's URL handler on a single
 * left click released inside it, with the functions that make and place such links. A press clears
 * inDoubleClick, the double-click event sets it, and the release that follows consumes it, so the
 * second click of a pair opens nothing more.
 */
#include "ui/widgets/Hyperlink.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include <utility>

Hyperlink::Hyperlink(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, QColor::fromRgb(kColor));
    setPalette(colors);
}

bool Hyperlink::openHyperlink() const
{
    if (linkTarget.isEmpty())
        return false;
    // Whether a browser came up is not the link's business.
    QDesktopServices::openUrl(QUrl(linkTarget));
    return true;
}

void Hyperlink::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        inDoubleClick = false;
    QLabel::mousePressEvent(event);
}

void Hyperlink::mouseReleaseEvent(QMouseEvent *event)
{
    // std::exchange reads and clears the flag in one step; a release outside the label, as when
    // the press is dragged away, opens nothing.
    if (event->button() == Qt::LeftButton && !std::exchange(inDoubleClick, false) &&
        rect().contains(event->position().toPoint()))
        openHyperlink();
    QLabel::mouseReleaseEvent(event);
}

void Hyperlink::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of the pair has opened the link already. Taken here, the double-click
    // does not reach the pane below, where it would switch the screen mode.
    if (event->button() == Qt::LeftButton) {
        inDoubleClick = true;
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}

Hyperlink *createHyperlink(int width, int height, QWidget *parent, int x, int y, const QFont &font)
{
    auto *link = new Hyperlink(QString::fromUtf16(kPoweredByText), parent);
    link->setFont(font);
    if (width == 0 || height == 0) {
        const QSize extent = link->fontMetrics().size(Qt::TextSingleLine, link->text());
        width = extent.width();
        height = extent.height();
    }
    const QSize area = parent ? parent->size() : QSize(0, 0);
    // Example: parent 640 wide, link 150 wide and x = -10 give 640 − 10 − 150 = 480, so the link's
    // right edge sits at 630.
    if (x < 0)
        x = area.width() + x - width;
    if (y < 0)
        y = area.height() + y - height;
    link->setGeometry(x, y, width, height);
    return link;
}

Hyperlink *createPoweredByLink(const QFont &font, QWidget *parent)
{
    Hyperlink *link = createHyperlink(0, 0, parent, 0, 0, font);
    link->setTarget(QString::fromUtf16(kPoweredByTarget));
    return link;
}
