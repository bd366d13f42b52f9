#include "platform/LocalFileName.h"

#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

class TestLocalFileName : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
};

namespace {

// The escape that stands for a byte that is not UTF-8.
QString escaped(uchar byte)
{
    return QChar(char16_t(0xDC00 + byte));
}

} // namespace

void TestLocalFileName::roundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ASCII") << QByteArray("tone.flac") << u"tone.flac"_s << true;
    QTest::newRow("UTF-8") << QByteArray("\xc3\xa9t\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5.flac")
                           << u"\u00e9t\u00e9 \u266b \U0001f3b5.flac"_s << true;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf.flac") << u"\ufeff.flac"_s << true;
    // U+10080: the low half of its surrogate pair is U+DC80, the first escaped byte's.
    QTest::newRow("U+10080") << QByteArray("\xf0\x90\x82\x80.flac") << u"\U00010080.flac"_s << true;
    QTest::newRow("Latin-1") << QByteArray("Caf\xe9.flac") << u"Caf"_s + escaped(0xe9) + u".flac"_s
                             << false;
    QTest::newRow("Latin-1 after a pair")
        << QByteArray("\xf0\x9f\x8e\xb5\xe9") << u"\U0001f3b5"_s + escaped(0xe9) << false;
    QTest::newRow("Latin-1 before a byte order mark")
        << QByteArray("\xe9\xef\xbb\xbf") << escaped(0xe9) + u"\ufeff"_s << false;
    QTest::newRow("lone continuation bytes")
        << QByteArray("\x80\xbf") << escaped(0x80) + escaped(0xbf) << false;
    QTest::newRow("a sequence cut short")
        << QByteArray("ab\xe2\x82") << u"ab"_s + escaped(0xe2) + escaped(0x82) << false;
    QTest::newRow("overlong slash")
        << QByteArray("a\xc0\xaf") << u"a"_s + escaped(0xc0) + escaped(0xaf) << false;
    // The UTF-8 form of U+DCE9, an escaped byte's own code point.
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xb3\xa9") << escaped(0xed) + escaped(0xb3) + escaped(0xa9) << false;
    QTest::newRow("past U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80")
        << escaped(0xf4) + escaped(0x90) + escaped(0x80) + escaped(0x80) << false;
    QByteArray highBytes;
    QString highEscaped;
    for (int b = 0x80; b <= 0xff; ++b) {
        highBytes += char(b);
        highEscaped += escaped(uchar(b));
    }
    QTest::newRow("every high byte alone") << highBytes << highEscaped << false;
}

// Every name reads as its text and comes back as the same bytes.
void TestLocalFileName::roundTrip()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    const QString path = LocalFileName::decode(name);
    QCOMPARE(path, text);
    QCOMPARE(LocalFileName::encode(path), name);
    QCOMPARE(LocalFileName::isUtf8(path), utf8);
    // A file's URL, as the desktop's media controls show it and hand it back, names it too.
    const QString file = u"/music/"_s + path;
    QCOMPARE(LocalFileName::fromUrl(LocalFileName::toUrl(file)), file);
}

QTEST_GUILESS_MAIN(TestLocalFileName)
#include "tst_localfilename.moc"
