// The window's show step against a real installation: the caption from the company register, the
// count of repeated CPF/CNPJ values, the three grids (the columns without a stated width as wide as
// their values), an error part-way through the step, and the search box and the group grid driving
// the other two grids.

#include "ScratchDatabase.h"
#include "WindowFixture.h"
#include "app/MessageBoxes.h"
#include "app/TFPrin.h"
#include "browser/DuplicateBrowser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace uc;
using namespace uc::test;

namespace {

const QString suffix = QStringLiteral("   .: versão 1.02 :.");

// Three taxpayers share one CPF/CNPJ, two another, and one is alone.
const QString taxpayers = QStringLiteral(
    "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '100', '111', 'CARLA');\n"
    "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '101', '111', 'ANA');\n"
    "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '102', '111', 'BETO');\n"
    "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '200', '222', 'DORA');\n"
    "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '201', '222', 'EDU');\n"
    "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '300', '333', 'FABIO');\n");

// Two taxpayers share a formatted CNPJ; one of them has its audit columns filled.
const QString formattedCnpj = QStringLiteral("12.345.678/0001-90");
const QString auditedTaxpayers =
    QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT, LOGIN_INC_CNT, DTA_INC_CNT,"
                   " LOGIN_ALT_CNT, DTA_ALT_CNT) VALUES (1, '1055', '12.345.678/0001-90', 'GLÓRIA CARVALHO FALCÃO',"
                   " 'ADMINISTRADOR', '2023-12-31 23:59:58', 'joao.carvalho', '2024-02-29 08:08:08');\n"
                   "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '1052',"
                   " '12.345.678/0001-90', 'GLÓRIA C. FALCÃO');\n");

} // namespace

class TestShowStep : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<ShownWindow> m_shown;

    // The program folder is the installation folder, with the qor.ini that reaches the database.
    bool prepare(const QString& script) {
        m_db = std::make_unique<ScratchDatabase>();
        if (!script.isEmpty() && !m_db->runSql(script))
            return false;
        return m_db->writeSettings(m_db->folder());
    }

    TFPrin* show() {
        m_shown = std::make_unique<ShownWindow>(m_db->folder());
        return m_shown->exposed() ? &**m_shown : nullptr;
    }

    MessageBoxRecorder& boxes() const { return m_shown->boxes(); }
    QString label1() const { return (*m_shown)->findChild<QLabel*>(QStringLiteral("Label1"))->text(); }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("unifica-contribuintes")); }
    void cleanup() {
        m_shown.reset();
        m_db.reset();
    }

    void caption_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("caption");
        QTest::newRow("company 1")
            << "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP) VALUES (1, 'PREFEITURA DE SÃO JOÃO');"
            << "PREFEITURA DE SÃO JOÃO" + suffix;
        QTest::newRow("no company 1") << "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP) VALUES (2, 'OUTRA');"
                                      << suffix;
        QTest::newRow("no company at all") << "" << suffix;
        QTest::newRow("name null") << "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP) VALUES (1, NULL);" << suffix;
        QTest::newRow("name with blanks kept") << "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP) VALUES (1, ' X ');"
                                               << " X " + suffix;
    }
    void caption() {
        QFETCH(QString, company);
        QFETCH(QString, caption);
        QVERIFY(prepare(company));
        TFPrin* window = show();
        QVERIFY(window);
        QVERIFY2(boxes().messages().isEmpty(), qPrintable(boxes().messages().value(0).text));
        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(label1(), QStringLiteral("Contribuintes Repetidos (0)"));
    }

    void listsOpenedWithTheCount() {
        QVERIFY(prepare(taxpayers + "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP) VALUES (1, 'P');"));
        TFPrin* window = show();
        QVERIFY(window);
        QVERIFY(boxes().messages().isEmpty());
        QCOMPARE(label1(), QStringLiteral("Contribuintes Repetidos (2)"));
        QTableView* groups = grid(*window, "DBGrid1");
        QCOMPARE(groups->model()->rowCount(), 2);
        // The first group's taxpayers, by name, in the principal grid (DBGrid3) and in the member
        // grid (DBGrid2).
        const QString first = groups->model()->index(0, 0).data().toString();
        const QStringList expected =
            first == QLatin1String("111") ? QStringList{"ANA", "BETO", "CARLA"} : QStringList{"DORA", "EDU"};
        QCOMPARE(gridColumn(grid(*window, "DBGrid3"), 2), expected);
        QCOMPARE(gridColumn(grid(*window, "DBGrid2"), 2), expected);
        QCOMPARE(grid(*window, "DBGrid2")->model()->columnCount(), 13);
    }

    // The columns without a stated width show their values whole, in the faces the program picks:
    // the principal grid's CNPJ and the member grid's audit columns.
    void defaultWidthColumnsShowTheirData_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("DBGrid3 CNPJ") << "DBGrid3" << 1 << QStringList{formattedCnpj, formattedCnpj};
        QTest::newRow("DBGrid2 LOGIN_INC_CNT") << "DBGrid2" << 9 << QStringList{"", "ADMINISTRADOR"};
        QTest::newRow("DBGrid2 DTA_INC_CNT") << "DBGrid2" << 10 << QStringList{"", "31/12/2023 23:59:58"};
        QTest::newRow("DBGrid2 LOGIN_ALT_CNT") << "DBGrid2" << 11 << QStringList{"", "joao.carvalho"};
        QTest::newRow("DBGrid2 DTA_ALT_CNT") << "DBGrid2" << 12 << QStringList{"", "29/02/2024 08:08:08"};
    }
    void defaultWidthColumnsShowTheirData() {
        QFETCH(QString, name);
        QFETCH(int, column);
        QFETCH(QStringList, values);
        QVERIFY(prepare(auditedTaxpayers));
        TFPrin* window = show();
        QVERIFY(window);
        QVERIFY2(boxes().messages().isEmpty(), qPrintable(m_shown->describeBoxes()));
        QCOMPARE(window->size(), QSize(791, 569));
        QTableView* view = grid(*window, qPrintable(name));
        QVERIFY(view);
        QCOMPARE(gridColumn(view, column), values);
        // The width the view's own delegate needs for every value of the column, grid line included.
        const int needed = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
        QVERIFY2(view->columnWidth(column) >= needed,
                 qPrintable(
                     QStringLiteral("column %1 wide, its values need %2").arg(view->columnWidth(column)).arg(needed)));
    }

    // An error part-way through ends the step there: the caption is set, the count is not.
    void errorAfterTheCaption() {
        QVERIFY(prepare(taxpayers + "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP) VALUES (1, 'P');"));
        QVERIFY(m_db->runSql(QStringLiteral("DROP TABLE GR_CONTRIBUINTES;")));
        TFPrin* window = show();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(boxes().messages().size(), 1);
        QCOMPARE(boxes().messages()[0].kind, MessageKind::Error);
        QVERIFY2(boxes().messages()[0].text.contains(QLatin1String("GR_CONTRIBUINTES")),
                 qPrintable(boxes().messages()[0].text));
        QCOMPARE(window->windowTitle(), "P" + suffix);
        QCOMPARE(label1(), QStringLiteral("CPF/CNPJ Repetidos"));
        for (const char* name : {"DBGrid1", "DBGrid2", "DBGrid3"})
            QCOMPARE(grid(*window, name)->model()->rowCount(), 0);
    }

    void searchBoxAndGroupGridDriveTheOtherGrids() {
        QVERIFY(prepare(taxpayers));
        TFPrin* window = show();
        QVERIFY(window);
        QTableView* groups = grid(*window, "DBGrid1");
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("Edit1"));

        QTest::keyClicks(search, QStringLiteral("22"));
        settle(*window);
        QCOMPARE(gridColumn(groups, 0), QStringList{"222"});
        QCOMPARE(gridColumn(grid(*window, "DBGrid3"), 2), (QStringList{"DORA", "EDU"}));
        QCOMPARE(gridColumn(grid(*window, "DBGrid2"), 2), (QStringList{"DORA", "EDU"}));

        search->clear();
        settle(*window);
        QCOMPARE(groups->model()->rowCount(), 2);
        // A click on the group that is not the current one loads its taxpayers. The group query
        // sets no order, so which group comes first is the server's choice.
        const QString other = window->browser().cds1().fieldAsText(QStringLiteral("NOME")) == QStringLiteral("111")
                                  ? QStringLiteral("222")
                                  : QStringLiteral("111");
        const QStringList names =
            other == QStringLiteral("111") ? QStringList{"ANA", "BETO", "CARLA"} : QStringList{"DORA", "EDU"};
        const QStringList codes =
            other == QStringLiteral("111") ? QStringList{"101", "102", "100"} : QStringList{"200", "201"};
        QVERIFY(gridColumn(grid(*window, "DBGrid3"), 2) != names);
        QVERIFY(clickRow(groups, 0, other));
        QCOMPARE(window->browser().cds1().fieldAsText(QStringLiteral("NOME")), other);
        QCOMPARE(gridColumn(grid(*window, "DBGrid3"), 2), names);
        QCOMPARE(gridColumn(grid(*window, "DBGrid2"), 0), codes);
        QVERIFY(boxes().messages().isEmpty());
        // The count is the show step's alone.
        QCOMPARE(label1(), QStringLiteral("Contribuintes Repetidos (2)"));
    }

    // "Ignorar pontuação", by its key Alt+I: the three lists read again as at the end of a run, the
    // search text kept and applied to the groups of the choice, the title counting them; and back.
    void choiceReloadsTheLists() {
        QVERIFY(prepare(taxpayers + QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, "
                                                   "NOME_CNT) VALUES (1, '301', '3.3-3', 'GIL');\n")));
        TFPrin* window = show();
        QVERIFY(window);
        auto* choice = window->findChild<QAbstractButton*>(QStringLiteral("chkIgnoraPontuacao"));
        QVERIFY(choice && !choice->isChecked());
        QCOMPARE(label1(), QStringLiteral("Contribuintes Repetidos (2)"));
        search(*window, QStringLiteral("3"));
        QCOMPARE(gridColumn(grid(*window, "DBGrid1"), 0), QStringList{});

        m_shown->sent().clear();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // A button's key presses it as a click does, a moment later.
        QTest::keyClick(window, Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(choice->isChecked());
        QCOMPARE(label1(), QStringLiteral("Contribuintes Repetidos (3)"));
        // The group written "333" and "3.3-3", found by the text typed before.
        QCOMPARE(gridColumn(grid(*window, "DBGrid1"), 0), QStringList{"333"});
        QCOMPARE(gridColumn(grid(*window, "DBGrid3"), 2), (QStringList{"FABIO", "GIL"}));
        QCOMPARE(gridColumn(grid(*window, "DBGrid2"), 1), (QStringList{"333", "3.3-3"}));
        const QString forms = QStringLiteral("CNT.CNPJ_CNT IN ('3.3-3', '333')");
        QCOMPARE(m_shown->sent(), (QStringList{DuplicateBrowser::groupSqlIgnoringPunctuation(),
                                               DuplicateBrowser::principalSqlOfForms(forms),
                                               DuplicateBrowser::memberSqlOfForms(forms)}));

        m_shown->sent().clear();
        QTest::keyClick(window, Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(!choice->isChecked());
        QCOMPARE(label1(), QStringLiteral("Contribuintes Repetidos (2)"));
        QCOMPARE(gridColumn(grid(*window, "DBGrid1"), 0), QStringList{});
        // No group passes the search: as at the end of a run, the two lists are read again with the
        // texts they held.
        QCOMPARE(m_shown->sent(),
                 (QStringList{DuplicateBrowser::groupSql(), DuplicateBrowser::principalSqlOfForms(forms),
                              DuplicateBrowser::memberSqlOfForms(forms)}));
        QVERIFY(boxes().messages().isEmpty());
    }

    // A reload that fails while the operator moves through the groups is shown in the default
    // error box, and the window goes on.
    void failedReloadShowsTheErrorBox() {
        QVERIFY(prepare(taxpayers));
        TFPrin* window = show();
        QVERIFY(window);
        QVERIFY(m_db->runSql(QStringLiteral("ALTER TABLE GR_CONTRIBUINTES DROP NOME_CNT;")));
        QTableView* groups = grid(*window, "DBGrid1");
        const QRect second = groups->visualRect(groups->model()->index(1, 0));
        QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(boxes().messages().size(), 1);
        QCOMPARE(boxes().messages()[0].kind, MessageKind::Error);
        QVERIFY(window->isVisible());

        // Typing reloads too: the error ends the change and is shown once.
        boxes().clear();
        QTest::keyClick(window->findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_1);
        settle(*window);
        QCOMPARE(boxes().messages().size(), 1);
    }
};

QTEST_MAIN(TestShowStep)
#include "tst_showstep.moc"
