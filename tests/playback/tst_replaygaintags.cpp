/*
 * Checks what ReplayGainTags::read gets from FLAC files built for each row. A plain generated file
 * is made once and copied per row. The values rows insert a Vorbis comment block of given fields
 * and compare the four values read as text. The fileShapes rows tag a copy through
 * FlacFixture::tag, then bend its layout with extra blocks, a leading ID3 tag, truncation,
 * oversized comments, or no regular file at all, and check whether the -6.02 dB track gain still
 * comes back.
 */
#include "playback/tags/ReplayGainTags.h"
#include "support/FlacBlocks.h"
#include "support/FlacFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace FlacBlocks;

namespace {

// Where the stream information ends and the first inserted block's body begins.
constexpr qint64 kFirstBody = 42 + 4;

// Ten significant digits in 'g' form, so a value like 0.988547 prints as tagged and an absent one
// prints as "none".
QString shown(const std::optional<double> &value)
{
    return value ? QString::number(*value, 'g', 10) : u"none"_s;
}

// The four values, as "track GAIN PEAK album GAIN PEAK".
QString shown(const ReplayGainTags &tags)
{
    return u"track %1 %2 album %3 %4"_s.arg(shown(tags.trackGainDb), shown(tags.trackPeak),
                                            shown(tags.albumGainDb), shown(tags.albumPeak));
}

QByteArray trackGain(const QByteArray &value)
{
    return "REPLAYGAIN_TRACK_GAIN=" + value;
}

QByteArray trackPeak(const QByteArray &value)
{
    return "REPLAYGAIN_TRACK_PEAK=" + value;
}

// True only when the file opens and every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Ways fileShapes alters the tagged copy before reading it.
enum class Shape {
    AsTagged,
    PaddingBlocksBefore,
    BigPictureBefore,
    Id3TagInFront,
    CutAfterTheGain,
    CutInsideTheGain,
    LongCommentGainFirst,
    LongCommentGainPastTheLimit,
    CutInsideStreamInfo,
    NotFlac,
    Empty,
    Missing,
    Fifo,
    Folder,
};

} // namespace

Q_DECLARE_METATYPE(Shape)

// The ReplayGain tags as read from FLAC files: which values count, and which files give them.
class TestReplayGainTags : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void values_data();
    void values();
    void fileShapes_data();
    void fileShapes();

private:
    // A copy of the sox-made file, with a comment block of these fields before its own.
    QString withComments(const QList<QByteArray> &fields);

    // One temporary folder serves every row; plain is made once in initTestCase and each row works
    // on its own copy.
    QTemporaryDir dir;
    QString plain;
    QString path;
};

void TestReplayGainTags::initTestCase()
{
    QVERIFY(dir.isValid());
    plain = dir.filePath(u"plain.flac"_s);
    QVERIFY(FlacFixture::write(plain, 0.2));
}

void TestReplayGainTags::init()
{
    // Each row's file is named after its data tag; any old one is removed first, since QFile::copy
    // does not overwrite an existing file.
    path = dir.filePath(u"%1.flac"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
    QFile::remove(path);
}

QString TestReplayGainTags::withComments(const QList<QByteArray> &fields)
{
    const QByteArray body = commentBody(fields);
    // Block type 4 is the Vorbis comment block in FLAC; an empty return makes values fail at once.
    if (!QFile::copy(plain, path) || !insertBlock(path, 4, body.size(), body))
        return {};
    return path;
}

void TestReplayGainTags::values_data()
{
    QTest::addColumn<QList<QByteArray>>("fields");
    QTest::addColumn<QString>("expected");

    const QString none = u"track none none album none none"_s;
    QTest::newRow("all four") << QList<QByteArray>{"REPLAYGAIN_TRACK_GAIN=-6.02 dB",
                                                   "REPLAYGAIN_TRACK_PEAK=0.988547",
                                                   "REPLAYGAIN_ALBUM_GAIN=+1.5 dB",
                                                   "REPLAYGAIN_ALBUM_PEAK=1.2"}
                              << u"track -6.02 0.988547 album 1.5 1.2"_s;
    QTest::newRow("names in any case")
        << QList<QByteArray>{"replaygain_track_gain=-3 dB", "ReplayGain_Album_Peak=0.5"}
        << u"track -3 none album none 0.5"_s;
    QTest::newRow("among other fields")
        << QList<QByteArray>{"TITLE=Still Water", trackGain("-2.5 dB"), "ARTIST=Sonexa Demo"}
        << u"track -2.5 none album none none"_s;

    // Gains as taggers write them.
    const QList<std::pair<const char *, const char *>> goodGains{
        {"no unit", "-6.02"},
        {"unit in lower case, no space", "-6.02db"},
        {"unit in upper case", "+3.1 DB"},
        {"spaces around", "  -6.02  dB  "},
        {"a tab before the unit", "-6.02\tdB"},
        {"whole number", "-7 dB"},
        {"fraction only", "-.5 dB"},
        {"point without fraction", "7. dB"},
        {"lowest", "-60.00 dB"},
        {"highest", "+60 dB"},
    };
    // goodValues lines up by index with goodGains, so both lists must change together; arg prints
    // each as it reads back, e.g. "-.5 dB" as -0.5.
    const QList<double> goodValues{-6.02, -6.02, 3.1, -6.02, -6.02, -7, -0.5, 7, -60, 60};
    for (qsizetype i = 0; i < goodGains.size(); ++i)
        QTest::newRow(goodGains[i].first) << QList<QByteArray>{trackGain(goodGains[i].second)}
                                          << u"track %1 none album none none"_s.arg(goodValues[i]);

    // Anything else is no gain, and the file plays as it is.
    const QList<std::pair<const char *, QByteArray>> badGains{
        {"text", "abc dB"},
        {"+inf", "+inf"},
        {"inf dB", "inf dB"},
        {"nan", "nan"},
        {"NaN dB", "NaN dB"},
        {"1e308", "1e308"},
        {"small exponent", "-1e1 dB"},
        {"empty", ""},
        {"unit alone", "dB"},
        {"sign alone", "-"},
        {"point alone", "."},
        {"trailing garbage", "-6.02 dB extra"},
        {"unit with a letter after", "-6.02 dBx"},
        {"unit twice", "-6.02 dB dB"},
        {"space after the sign", "- 6.02"},
        {"two signs", "--6"},
        {"two points", "6.0.2"},
        {"hexadecimal", "0x10"},
        {"decimal comma", "-6,02 dB"},
        {"NUL inside", QByteArray("-6.02\0 dB", 9)},
        {"NUL at the end", QByteArray("-6.02\0", 6)},
        {"NUL in front", QByteArray("\0-6.02", 6)},
        {"below the range", "-60.01 dB"},
        {"above the range", "+61 dB"},
        {"huge", "999999999999999999999999"},
        {"digits beyond any tagger", "-" + QByteArray(80, '0') + "6"},
    };
    // Each bad gain is the only field, so all four values must read as none.
    for (const auto &[name, value] : badGains)
        QTest::newRow(name) << QList<QByteArray>{trackGain(value)} << none;

    // A peak is a positive number, and 0 limits nothing.
    QTest::newRow("peak of 0") << QList<QByteArray>{trackPeak("0")} << none;
    // Zero is refused in any spelling.
    QTest::newRow("peak of 0.000") << QList<QByteArray>{trackPeak("0.000")} << none;
    QTest::newRow("negative peak") << QList<QByteArray>{trackPeak("-0.5")} << none;
    QTest::newRow("peak with a unit") << QList<QByteArray>{trackPeak("0.98 dB")} << none;
    QTest::newRow("peak inf") << QList<QByteArray>{trackPeak("inf")} << none;
    QTest::newRow("peak nan") << QList<QByteArray>{trackPeak("nan")} << none;
    // Exponents are refused in peaks as in gains.
    QTest::newRow("peak 1e-3") << QList<QByteArray>{trackPeak("1e-3")} << none;
    QTest::newRow("peak with a NUL")
        << QList<QByteArray>{trackPeak(QByteArray("0.9\0", 4))} << none;
    // Only non-positive peaks are refused; a peak above 1 is kept.
    QTest::newRow("peak above full scale")
        << QList<QByteArray>{trackPeak("1.5")} << u"track none 1.5 album none none"_s;

    // The first of repeated fields counts, valid or not.
    QList<QByteArray> copies{trackGain("-3 dB")};
    // 4,999 later copies of +9 dB must not replace the first -3 dB.
    for (int i = 1; i < 5000; ++i)
        copies << trackGain("+9 dB");
    QTest::newRow("5,000 copies") << copies << u"track -3 none album none none"_s;
    // An unreadable first field still counts as the one found, so the valid one after it is not
    // taken.
    QTest::newRow("garbage first")
        << QList<QByteArray>{trackGain("abc"), trackGain("-3 dB")} << none;
    QTest::newRow("garbage after") << QList<QByteArray>{trackGain("-3 dB"), trackGain("abc")}
                                   << u"track -3 none album none none"_s;

    // Fields that name nothing are passed over, and what follows them still counts.
    QTest::newRow("no equals sign")
        << QList<QByteArray>{"REPLAYGAIN_TRACK_GAIN -6 dB", "=-6 dB", trackGain("-4 dB")}
        << u"track -4 none album none none"_s;
    // The space makes the name differ, so the field is not the track gain.
    QTest::newRow("name with a space") << QList<QByteArray>{"REPLAYGAIN_TRACK_GAIN =-6 dB"} << none;
}

void TestReplayGainTags::values()
{
    QFETCH(QList<QByteArray>, fields);
    QFETCH(QString, expected);
    QVERIFY(!withComments(fields).isEmpty());
    QCOMPARE(shown(ReplayGainTags::read(path)), expected);
}

void TestReplayGainTags::fileShapes_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<bool>("found"); // the track gain of -6.02 dB is read
    QTest::newRow("as metaflac writes it") << Shape::AsTagged << true;
    QTest::newRow("2,000 padding blocks before the comments") << Shape::PaddingBlocksBefore << true;
    QTest::newRow("16 MB picture before the comments") << Shape::BigPictureBefore << true;
    QTest::newRow("ID3v2 tag in front") << Shape::Id3TagInFront << true;
    QTest::newRow("comment block cut after the gain") << Shape::CutAfterTheGain << true;
    QTest::newRow("comment block cut inside the gain") << Shape::CutInsideTheGain << false;
    QTest::newRow("2 MB comment block, gain first") << Shape::LongCommentGainFirst << true;
    QTest::newRow("2 MB comment block, gain past the first MiB")
        << Shape::LongCommentGainPastTheLimit << false;
    QTest::newRow("cut inside the stream information") << Shape::CutInsideStreamInfo << false;
    QTest::newRow("not FLAC") << Shape::NotFlac << false;
    QTest::newRow("empty") << Shape::Empty << false;
    QTest::newRow("missing") << Shape::Missing << false;
    QTest::newRow("FIFO") << Shape::Fifo << false;
    QTest::newRow("folder") << Shape::Folder << false;
}

void TestReplayGainTags::fileShapes()
{
    QFETCH(Shape, shape);
    QFETCH(bool, found);
    const QByteArray gain = trackGain("-6.02 dB");
    // 2 << 20 bytes of x, two MiB, enough to push a field behind it past the first MiB.
    const QByteArray filler = "COMMENT=" + QByteArray(2 << 20, 'x');
    QVERIFY(QFile::copy(plain, path));
    // Every row starts from a file tagged with the gain, so a false result comes only from the
    // changed shape.
    QVERIFY(FlacFixture::tag(
        path, {u"--set-tag=TITLE=Kept"_s, u"--set-tag=REPLAYGAIN_TRACK_GAIN=-6.02 dB"_s}));
    switch (shape) {
    case Shape::AsTagged:
        break;
    case Shape::PaddingBlocksBefore: {
        QByteArray more;
        // 1,999 zero-length padding headers follow the inserted empty padding block, 2,000 empty
        // blocks in all.
        for (int i = 1; i < 2000; ++i)
            more += QByteArray("\x01\x00\x00\x00", 4);
        QVERIFY(insertBlock(path, 1, 0, more));
        break;
    }
    case Shape::BigPictureBefore: {
        // As long as a block can be, so the walk passes it by its length alone.
        const QByteArray body = pictureBody(3, "\x89PNG", 0xFFFFFF - 46);
        QVERIFY(insertBlock(path, 6, 0xFFFFFF, body, 0xFFFFFF - body.size()));
        break;
    }
    case Shape::Id3TagInFront: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray flac = file.readAll();
        file.close();
        // A 100-byte tag: its size is synchsafe, 7 bits a byte.
        const QByteArray id3 =
            QByteArray("ID3\x03\x00\x00\x00\x00\x00\x64", 10) + QByteArray(100, '\0');
        QVERIFY(writeFile(path, id3 + flac));
        break;
    }
    case Shape::CutAfterTheGain:
    case Shape::CutInsideTheGain: {
        // The header says the whole block; the file ends inside the field after the gain, or
        // inside the gain.
        const QByteArray body = commentBody({gain, filler});
        QVERIFY(insertBlock(path, 4, body.size(), body));
        // 42 bytes of marker, stream-info header and stream-info body, 4 for the inserted block's
        // header, then three 4-byte lengths before the gain's bytes; with the 30-byte gain field
        // gainEnd is 46 + 12 + 30 = 88.
        const qint64 gainEnd = kFirstBody + 4 + 4 + 4 + gain.size();
        // Cut after, the file is 188 bytes and ends in the filler; cut inside, it is 86 and the
        // field lacks its last two bytes, yet is not read even though "-6.02 " alone would parse.
        QVERIFY(QFile::resize(path, shape == Shape::CutAfterTheGain ? gainEnd + 100 : gainEnd - 2));
        break;
    }
    case Shape::LongCommentGainFirst:
    case Shape::LongCommentGainPastTheLimit: {
        // Before the file's own comments, which hold the gain too: the first comment block
        // alone is read.
        const QByteArray body = shape == Shape::LongCommentGainFirst ? commentBody({gain, filler})
                                                                     : commentBody({filler, gain});
        QVERIFY(insertBlock(path, 4, body.size(), body));
        break;
    }
    case Shape::CutInsideStreamInfo:
        // 8 bytes of marker and block header, then only 20 of the 34 stream-info bytes.
        QVERIFY(QFile::resize(path, 8 + 20));
        break;
    case Shape::NotFlac:
        QVERIFY(QFile::remove(path) &&
                writeFile(path, "REPLAYGAIN_TRACK_GAIN=-6.02 dB, but not in a FLAC file"));
        break;
    case Shape::Empty:
        QVERIFY(QFile::resize(path, 0));
        break;
    case Shape::Missing:
        QVERIFY(QFile::remove(path));
        break;
    case Shape::Fifo:
        QVERIFY(QFile::remove(path));
        // mkfifo puts a named pipe at the path in place of the file.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    case Shape::Folder:
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        break;
    }
    const ReplayGainTags tags = ReplayGainTags::read(path);
    QCOMPARE(shown(tags.trackGainDb), found ? u"-6.02"_s : u"none"_s);
}

QTEST_GUILESS_MAIN(TestReplayGainTags)
#include "tst_replaygaintags.moc"
