// The merge's progress gauge as it is drawn: a white box framed in black, black from the left as
// far as the run has come, the percentage in its middle, white where the bar covers it and black
// elsewhere. In every style this machine offers (under Wine the Windows styles, which left to
// themselves draw a bar of their own colours with the percentage beside or over it), and in the
// window as the program shows it, on an installation whose client library is missing (no database).
//
// With UC_WINDOW_PICTURE naming a PNG file, the window is also saved there with the log shown and
// the gauge at 62 %, to compare the window's look between systems.

#include "WindowFixture.h"
#include "app/Gauge.h"
#include "app/LogView.h"
#include "app/TFPrin.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

using namespace uc;
using namespace uc::test;

namespace {

bool isBlack(QRgb pixel) {
    return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40;
}
bool isWhite(QRgb pixel) {
    return qRed(pixel) > 215 && qGreen(pixel) > 215 && qBlue(pixel) > 215;
}

QString describe(QRgb pixel) {
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// What is wrong with a drawing of the gauge showing `text`, of which the left `done` pixels of the
// inside are done; empty when nothing is. The text is measured in `font`. Sizes are the window's
// pixels; the drawing has the screen's, more of them under a display scaling.
QString faultsOf(const QImage& image, int done, const QString& text, const QFont& font) {
    const qreal scale = image.devicePixelRatio();
    const int w = image.width();
    const int h = image.height();
    // The frame: one black pixel all round.
    for (int x = 0; x < w; ++x) {
        for (int y : {0, h - 1}) {
            if (!isBlack(image.pixel(x, y)))
                return QStringLiteral("frame at (%1, %2) is %3").arg(x).arg(y).arg(describe(image.pixel(x, y)));
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x : {0, w - 1}) {
            if (!isBlack(image.pixel(x, y)))
                return QStringLiteral("frame at (%1, %2) is %3").arg(x).arg(y).arg(describe(image.pixel(x, y)));
        }
    }
    // The bar and the rest of the box, in the rows above and below the text.
    const QFontMetrics metrics(font);
    const int textTop = qFloor((h / scale - metrics.height()) / 2 * scale) - 1;
    const int textBottom = qCeil((h / scale + metrics.height()) / 2 * scale) + 1;
    const int boundary = qRound((1 + done) * scale);
    // A scaled edge may fall inside a pixel: the pixels on either side of it are left out, and
    // the frame may be more than one pixel wide.
    const auto onEdge = [&](int x) { return scale != 1 && std::abs(x - boundary) <= 1; };
    const int frame = qCeil(scale);
    for (int y = frame; y < h - frame; ++y) {
        if (y >= textTop && y <= textBottom)
            continue;
        for (int x = frame; x < w - frame; ++x) {
            if (onEdge(x))
                continue;
            const QRgb pixel = image.pixel(x, y);
            const bool ok = x < boundary ? isBlack(pixel) : isWhite(pixel);
            if (!ok)
                return QStringLiteral("(%1, %2) is %3, the bar ends at %4")
                    .arg(x)
                    .arg(y)
                    .arg(describe(pixel))
                    .arg(boundary);
        }
    }
    // The text: what differs from the bar or the box behind it, light on the bar and dark beside
    // it, centred and as wide as the percentage itself.
    int first = -1;
    int last = -1;
    bool lightOnBar = false;
    bool darkBesideIt = false;
    for (int x = frame; x < w - frame; ++x) {
        if (onEdge(x))
            continue;
        for (int y = std::max(frame, textTop); y <= std::min(h - 1 - frame, textBottom); ++y) {
            const QRgb pixel = image.pixel(x, y);
            const bool onBar = x < boundary;
            if (onBar ? isBlack(pixel) : isWhite(pixel))
                continue;
            if (first < 0)
                first = x;
            last = x;
            if (onBar && qGray(pixel) > 160)
                lightOnBar = true;
            if (!onBar && qGray(pixel) < 96)
                darkBesideIt = true;
        }
    }
    const int inked = first < 0 ? 0 : last - first + 1;
    const int wide = qRound(metrics.boundingRect(text).width() * scale);
    const int slack = qCeil(3 * scale);
    if (inked < wide - slack || inked > wide + slack)
        return QStringLiteral("\"%1\" drawn %2 pixels wide, %3 in its face").arg(text).arg(inked).arg(wide);
    const int middle = (first + last + 1) / 2;
    if (std::abs(middle - w / 2) > slack)
        return QStringLiteral("\"%1\" drawn around x = %2 in a box %3 wide").arg(text).arg(middle).arg(w);
    if (first < boundary && !lightOnBar)
        return QStringLiteral("\"%1\" not drawn light on the bar").arg(text);
    if (last >= boundary && !darkBesideIt)
        return QStringLiteral("\"%1\" not drawn dark beside the bar").arg(text);
    return {};
}

// The done part of the inside, as the operator reads it off the range.
int doneWidth(int insideWidth, int value, int maximum) {
    return int(qint64(insideWidth) * value / maximum);
}

} // namespace

class TestGauge : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("unifica-contribuintes")); }

    void drawnBlackOnWhite_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        const QStringList styles = QStyleFactory::keys();
        QVERIFY(!styles.isEmpty());
        for (const QString& style : styles) {
            const std::pair<int, int> cases[] = {{0, 100}, {37, 100}, {50, 100}, {62, 100}, {100, 100}, {2, 3}};
            for (const auto& [value, maximum] : cases)
                QTest::addRow("%s %d of %d", qPrintable(style), value, maximum) << style << value << maximum;
        }
    }
    void drawnBlackOnWhite() {
        QFETCH(QString, style);
        QFETCH(int, value);
        QFETCH(int, maximum);
        std::unique_ptr<QStyle> look(QStyleFactory::create(style));
        QVERIFY(look);
        Gauge gauge;
        gauge.setStyle(look.get());
        gauge.setAlignment(Qt::AlignCenter);
        gauge.resize(369, 25);
        gauge.setMaximum(maximum);
        gauge.setValue(value);
        const QImage image = gauge.grab().toImage();
        QCOMPARE(image.deviceIndependentSize().toSize(), QSize(369, 25));
        const QString faults = faultsOf(image, doneWidth(367, value, maximum), gauge.text(), gauge.font());
        QVERIFY2(faults.isEmpty(), qPrintable(style + QStringLiteral(": ") + faults));
    }

    // The window's own gauge, in the window's face and the system's style.
    void theWindowsGaugeDrawnBlackOnWhite() {
        QTemporaryDir installation;
        QVERIFY(installation.isValid());
        const QString folder = installation.path() + QLatin1Char('/');
        QVERIFY(!writeInstallationWithoutLibrary(folder).isEmpty());
        ShownWindow shown(folder);
        QVERIFY(shown.exposed());
        TFPrin& window = *shown;
        QVERIFY(qobject_cast<Gauge*>(window.PB()));
        window.PB()->show();
        window.PB()->setMaximum(100);
        window.PB()->setValue(62);
        const QImage image = window.PB()->grab().toImage();
        QCOMPARE(image.deviceIndependentSize().toSize(), QSize(369, 25));
        const QString faults = faultsOf(image, doneWidth(367, 62, 100), QStringLiteral("62%"), window.PB()->font());
        QVERIFY2(faults.isEmpty(), qPrintable(window.style()->name() + QStringLiteral(": ") + faults));

        const QString picture = qEnvironmentVariable("UC_WINDOW_PICTURE");
        if (!picture.isEmpty()) {
            window.PMemo()->show();
            window.Memo()->appendLine(QStringLiteral("Início do processo: 62 % feito"));
            QCoreApplication::processEvents();
            QVERIFY2(window.grab().save(picture), qPrintable(picture));
            qInfo("window (style %s) saved in %s", qPrintable(window.style()->name()), qPrintable(picture));
        }
    }
};

QTEST_MAIN(TestGauge)
#include "tst_gauge.moc"
