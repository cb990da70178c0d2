// The window at its designed size, in the faces the program picks on this machine: each face is
// drawn at the designed 11 pixels, and every caption and every grid title is shown whole in its
// control or column. It needs no database: the window is the one of an installation whose client
// library is missing, so it runs wherever the program does, under Wine too. (The columns that take
// the width of their data are checked with data, in tst_showstep.)

#include "WindowFixture.h"
#include "app/MessageBoxes.h"
#include "app/TFPrin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace uc;
using namespace uc::test;

namespace {

// The faces with the widths of "MS Sans Serif" 8 points and of Tahoma 8 points bold (see TFPrin.cpp),
// and the size they are designed at.
const QStringList windowFaces{QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("Arimo")};
const QStringList buttonFaces{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")};
constexpr int designedPixels = 11;

QString withoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

// The room a title has in its column: the style's label rectangle inside the section, the one the
// header draws the title in (and clips it to).
int titleRoom(QHeaderView* titles, int section) {
    QStyleOptionHeader option;
    option.initFrom(titles);
    option.rect = QRect(0, 0, titles->sectionSize(section), titles->height());
    option.section = section;
    option.text = titles->model()->headerData(section, Qt::Horizontal).toString();
    option.textAlignment = titles->defaultAlignment();
    return titles->style()->subElementRect(QStyle::SE_HeaderLabel, &option, titles).width();
}

// The first and last column of an image, in [left, right), that hold a dark pixel between the rows
// top and bottom; {-1, -1} when none does.
std::pair<int, int> inkSpan(const QImage& image, int left, int right, int top, int bottom) {
    int first = -1;
    int last = -1;
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

int width(std::pair<int, int> span) {
    return span.first < 0 ? 0 : span.second - span.first + 1;
}

QString describe(const QFont& font) {
    const QFontInfo info(font);
    return QStringLiteral("%1 %2 px%3").arg(info.family()).arg(info.pixelSize()).arg(info.bold() ? " bold" : "");
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT

    QTemporaryDir m_installation;
    std::unique_ptr<ShownWindow> m_shown;

    TFPrin& window() { return **m_shown; }

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("unifica-contribuintes"));
        QVERIFY(m_installation.isValid());
        // The show step stops at once with one error box.
        const QString folder = m_installation.path() + QLatin1Char('/');
        const QString library = writeInstallationWithoutLibrary(folder);
        QVERIFY(!library.isEmpty());

        m_shown = std::make_unique<ShownWindow>(folder);
        QVERIFY(m_shown->exposed());
        QCOMPARE(m_shown->boxes().messages().size(), 1);
        QVERIFY2(m_shown->boxes().messages()[0].text.contains(library), qPrintable(m_shown->describeBoxes()));
        QCOMPARE(window().size(), QSize(791, 569));
        // The display scaling it runs at: the window's pixels are that many of the screen's.
        qInfo("window face: %s; button face: %s; display scale %s", qPrintable(describe(window().font())),
              qPrintable(describe(button(window(), "btnProcessa")->font())),
              qPrintable(QString::number(window().devicePixelRatioF())));
    }

    void cleanupTestCase() { m_shown.reset(); }

    // The set-up installs faces with the metrics of "MS Sans Serif" and Tahoma; the program must
    // find them rather than fall back on whatever sans serif the machine has, and draw them at the
    // designed size, not at the nearest size a face happens to offer.
    void facesWithTheDesignedMetrics_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("faces");
        QTest::addColumn<bool>("bold");
        for (const char* name : {"Label4", "Label1", "Label2", "Label3"})
            QTest::newRow(name) << QString::fromLatin1(name) << windowFaces << true;
        for (const char* name : {"Edit1", "DBGrid1", "DBGrid2", "DBGrid3", "Memo"})
            QTest::newRow(name) << QString::fromLatin1(name) << windowFaces << false;
        for (const char* name : {"btnProcessa", "BtnSair"})
            QTest::newRow(name) << QString::fromLatin1(name) << buttonFaces << true;
    }
    void facesWithTheDesignedMetrics() {
        QFETCH(QString, name);
        QFETCH(QStringList, faces);
        QFETCH(bool, bold);
        const auto* control = window().findChild<QWidget*>(name);
        QVERIFY(control);
        const QFontInfo info(control->font());
        QVERIFY2(faces.contains(info.family()) && info.pixelSize() == designedPixels && info.bold() == bold,
                 qPrintable(describe(control->font())));
    }

    void labelCaptionsFit_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Label4", "Label1", "Label3", "Label2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void labelCaptionsFit() {
        QFETCH(QString, name);
        auto* label = window().findChild<QLabel*>(name);
        QVERIFY(label);
        const QFontMetrics metrics(label->font());
        const QRect room = label->contentsRect();
        const int width = metrics.horizontalAdvance(label->text());
        QVERIFY2(width <= room.width(), qPrintable(QStringLiteral("\"%1\" is %2 pixels wide in %3, the label %4")
                                                       .arg(label->text())
                                                       .arg(width)
                                                       .arg(describe(label->font()))
                                                       .arg(room.width())));
        QVERIFY(metrics.height() <= room.height());
        // The label itself lies inside its panel, and the search label ends before the search box.
        QVERIFY(label->parentWidget()->contentsRect().contains(label->geometry()));
        if (name == QLatin1String("Label4"))
            QVERIFY(label->geometry().right() < window().findChild<QLineEdit*>(QStringLiteral("Edit1"))->x());
    }

    void buttonCaptionsFit_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("btnProcessa") << QStringLiteral("btnProcessa");
        QTest::newRow("BtnSair") << QStringLiteral("BtnSair");
    }
    void buttonCaptionsFit() {
        QFETCH(QString, name);
        QAbstractButton* control = button(window(), qPrintable(name));
        QVERIFY(control);
        QCOMPARE(control->size(), QSize(100, 31));
        // The 26-pixel picture, 4 pixels, then the caption, all inside the 2-pixel bevel.
        const QFontMetrics metrics(control->font());
        const int width = 26 + 4 + metrics.horizontalAdvance(withoutMnemonic(control->text()));
        QVERIFY2(
            width <= control->width() - 4,
            qPrintable(
                QStringLiteral("picture and caption %1 pixels wide in %2").arg(width).arg(describe(control->font()))));
        QVERIFY(metrics.height() <= control->height() - 4);
    }

    // "Ignorar pontuação", at the right end of the group list's title: its box and caption inside
    // the check box, the check box inside the title's panel and clear of the title's label (the
    // title's own room is checked above), and its caption drawn whole.
    void choiceFits() {
        auto* choice = window().findChild<QCheckBox*>(QStringLiteral("chkIgnoraPontuacao"));
        auto* title = window().findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(choice && title);
        QCOMPARE(choice->text(), QStringLiteral("&Ignorar pontuação"));
        QStyleOptionButton option;
        option.initFrom(choice);
        option.text = choice->text();
        const QRect caption = choice->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, choice);
        const QFontMetrics metrics(choice->font());
        const int captionWidth = metrics.horizontalAdvance(withoutMnemonic(choice->text()));
        QVERIFY2(caption.left() + captionWidth <= choice->width(),
                 qPrintable(QStringLiteral("the caption ends at %1 in a check box %2 wide (%3)")
                                .arg(caption.left() + captionWidth)
                                .arg(choice->width())
                                .arg(describe(choice->font()))));
        QVERIFY2(metrics.height() <= choice->height() + 2, qPrintable(QString::number(metrics.height())));
        const QRect indicator = choice->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, choice);
        QVERIFY2(QRect(QPoint(), choice->size()).contains(indicator), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                                     .arg(indicator.x())
                                                                                     .arg(indicator.y())
                                                                                     .arg(indicator.width())
                                                                                     .arg(indicator.height())));
        QVERIFY(choice->parentWidget()->contentsRect().contains(choice->geometry()));
        QVERIFY(title->geometry().right() < choice->x());
        // Drawn whole: to the right of the box, as wide as the caption drawn alone in the same face,
        // and clear of the check box's right edge (the picture is in the screen's pixels).
        const QImage image = choice->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        const int from = int(std::ceil((indicator.right() + 1) * scale));
        const auto span = inkSpan(image, from, image.width(), 0, image.height());
        QImage alone(choice->width() + 40, choice->height() + 10, QImage::Format_RGB32);
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setFont(choice->font());
        painter.setPen(Qt::black);
        painter.drawText(alone.rect(), Qt::AlignCenter, withoutMnemonic(choice->text()));
        painter.end();
        const int whole = width(inkSpan(alone, 0, alone.width(), 0, alone.height()));
        QVERIFY2(span.first >= from && span.second < image.width() - 1 && width(span) >= whole * scale - 2,
                 qPrintable(QStringLiteral("ink from %1 to %2 of %3, the caption alone %4 wide, at scale %5")
                                .arg(span.first)
                                .arg(span.second)
                                .arg(image.width())
                                .arg(whole)
                                .arg(scale)));
    }

    void gridTitlesFit_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"DBGrid1", "DBGrid3", "DBGrid2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void gridTitlesFit() {
        QFETCH(QString, name);
        QTableView* view = grid(window(), qPrintable(name));
        QVERIFY(view);
        QHeaderView* titles = view->horizontalHeader();
        const QFontMetrics metrics(titles->font());
        for (int section = 0; section < titles->count(); ++section) {
            const QString title = titles->model()->headerData(section, Qt::Horizontal).toString();
            const int width = metrics.horizontalAdvance(title);
            const int room = titleRoom(titles, section);
            QVERIFY2(width <= room, qPrintable(QStringLiteral("\"%1\" is %2 pixels wide in %3, its column leaves %4")
                                                   .arg(title)
                                                   .arg(width)
                                                   .arg(describe(titles->font()))
                                                   .arg(room)));
            QVERIFY(metrics.height() <= titles->height());
        }
    }

    // What the header draws, not only what it measures: each title as wide on the screen as the
    // same text drawn alone in the same face (a style that clips the title to a narrower rectangle
    // than the one measured above loses a letter or two at its ends).
    void gridTitlesDrawnWhole_data() { gridTitlesFit_data(); }
    void gridTitlesDrawnWhole() {
        QFETCH(QString, name);
        QTableView* view = grid(window(), qPrintable(name));
        QVERIFY(view);
        QHeaderView* titles = view->horizontalHeader();
        const int offset = titles->offset();
        for (int section = 0; section < titles->count(); ++section) {
            const QString title = titles->model()->headerData(section, Qt::Horizontal).toString();
            titles->setOffsetToSectionPosition(section);
            const QImage drawn = titles->grab().toImage();
            const int left = titles->sectionViewportPosition(section);
            const int size = titles->sectionSize(section);
            QVERIFY(left >= 0 && left + size <= drawn.width());
            // Inside the section's edges and the lines above and below it.
            const int shown = width(inkSpan(drawn, left + 2, left + size - 2, 2, drawn.height() - 2));

            QImage alone(size + 40, drawn.height(), QImage::Format_RGB32);
            alone.fill(Qt::white);
            QPainter painter(&alone);
            painter.setFont(titles->font());
            painter.setPen(Qt::black);
            painter.drawText(alone.rect(), Qt::AlignCenter, title);
            painter.end();
            const int whole = width(inkSpan(alone, 0, alone.width(), 0, alone.height()));

            QVERIFY2(shown >= whole - 2,
                     qPrintable(QStringLiteral("\"%1\" drawn %2 pixels wide in its %3-pixel column, "
                                               "%4 alone, in %5")
                                    .arg(title)
                                    .arg(shown)
                                    .arg(size)
                                    .arg(whole)
                                    .arg(describe(titles->font()))));
        }
        titles->setOffset(offset);
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
