#include "app/VideoNotice.h"

#include "app/Product.h"
#include "platform/Log.h"
#include "playback/PlayListData.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

VideoNotice::VideoNotice(QWidget *parent)
    : window(parent)
{}

void VideoNotice::videoNotShown(const QString &path)
{
    const QString text =
        u"The video of \u201c%1\u201d cannot be shown on this desktop. Its sound plays."_s.arg(
            fileNameOf(path));
    qCDebug(lcSonexa) << "VideoNotice:" << text;
    // Shown without a loop of its own: the notice comes from inside the controller's handling
    // of an engine event, which must not run again meanwhile.
    if (!box) {
        box = new QMessageBox(QMessageBox::Information, QString::fromUtf16(Product::kDisplayName),
                              text, QMessageBox::Ok, window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
    }
    box->setText(text);
    box->show();
}
