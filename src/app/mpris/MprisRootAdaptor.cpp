/*
 * Answers the root MPRIS interface. Identity and desktop entry are fixed strings from Product, and
 * the URI scheme and MIME types listed match what OpenUri accepts. The full-screen flag, Raise and
 * Quit are relayed to MprisService.
 */
#include "app/mpris/MprisRootAdaptor.h"

#include "app/Product.h"
#include "app/mpris/MprisService.h"
#include "platform/CommandIds.h"

using namespace Qt::StringLiterals;

MprisRootAdaptor::MprisRootAdaptor(MprisService *owner)
    : QDBusAbstractAdaptor(owner)
    , service(owner)
{}

QString MprisRootAdaptor::identity() const
{
    return QString::fromUtf16(Product::kDisplayName);
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QString::fromUtf16(Product::kDesktopId);
}

QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    // Only file addresses, matching MprisService::openUri, which refuses any address that names no
    // local file.
    return {u"file"_s};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    // Both MIME names in use for FLAC, the only files openUri lets through.
    return {u"audio/flac"_s, u"audio/x-flac"_s};
}

bool MprisRootAdaptor::fullscreen() const
{
    return service->fullScreen();
}

void MprisRootAdaptor::setFullscreen(bool on)
{
    // Goes through the window's full-screen commands, so the value read back changes only once the
    // window's mode does.
    service->setFullScreen(on);
}

void MprisRootAdaptor::Raise()
{
    service->raise();
}

void MprisRootAdaptor::Quit()
{
    // The window's own Exit: the close sequence, as Alt+F4 or the menu would run it.
    service->command(CommandId::ID_EXIT);
}
