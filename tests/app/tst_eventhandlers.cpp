// The default error box that every event handler of the window runs under, and the seam through
// which the program's message boxes pass.

#include "app/EventHandlers.h"
#include "app/MessageBoxes.h"
#include "common/Error.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace uc;

class TestEventHandlers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("unifica-contribuintes")); }

    void fullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "abc"
                                << "abc.";
        QTest::newRow("full stop") << "abc."
                                   << "abc.";
        QTest::newRow("exclamation sorts before the stop") << "abc!"
                                                           << "abc!";
        QTest::newRow("closing parenthesis") << "x)"
                                             << "x)";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("trailing blank") << "a "
                                        << "a ";
        QTest::newRow("line feed") << "a\n"
                                   << "a\n";
        QTest::newRow("slash, right after the stop") << "/"
                                                     << "/.";
        QTest::newRow("digit") << "1"
                               << "1.";
        QTest::newRow("colon") << "a:"
                               << "a:.";
        QTest::newRow("question mark") << "Continuar?"
                                       << "Continuar?.";
        QTest::newRow("accented letter") << "é"
                                         << "é.";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("server text, several lines")
            << "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-GR_CAD_EMPRESA"
            << "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-GR_CAD_EMPRESA.";
    }
    void fullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);

        MessageBoxRecorder boxes;
        runHandler(nullptr, [&] { throw Error(message); });
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].kind, MessageKind::Error);
        QCOMPARE(boxes.messages()[0].title, QStringLiteral("unifica-contribuintes"));
        QCOMPARE(boxes.messages()[0].text, shown);
    }

    void errorKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("uc::Error") << 1 << QStringLiteral("Tabela desconhecida.");
        QTest::newRow("std::exception") << 2 << QStringLiteral("bad value.");
    }
    void errorKinds() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        MessageBoxRecorder boxes;
        bool finished = false;
        runHandler(nullptr, [&] {
            if (kind == 1)
                throw Error(QStringLiteral("Tabela desconhecida"));
            if (kind == 2)
                throw std::invalid_argument("bad value");
            finished = true;
        });
        QCOMPARE(finished, kind == 0);
        QCOMPARE(boxes.messages().size(), shown.isNull() ? 0 : 1);
        if (!shown.isNull())
            QCOMPARE(boxes.messages()[0].text, shown);
    }

    // Opening the group list fires its after-scroll reload: an error there ends the whole show
    // step, and the operator sees it once.
    void nestedHandlerErrorEndsTheOuterOne() {
        MessageBoxRecorder boxes;
        QStringList steps;
        runHandler(nullptr, [&] {
            steps << "outer";
            runHandler(nullptr, [&] {
                steps << "inner";
                throw Error(QStringLiteral("Conexão perdida"));
            });
            steps << "after inner";
        });
        QCOMPARE(steps, (QStringList{"outer", "inner"}));
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].text, QStringLiteral("Conexão perdida."));

        // The next event starts afresh: its error is shown too.
        runHandler(nullptr, [] { throw Error(QStringLiteral("Outra")); });
        QCOMPARE(boxes.messages().size(), 2);
        QCOMPARE(boxes.messages()[1].text, QStringLiteral("Outra."));
    }

    void connectedHandlerErrorStopsAtTheBox() {
        MessageBoxRecorder boxes;
        QWidget window;
        QLineEdit edit(&window);
        int calls = 0;
        connectHandler(&edit, &QLineEdit::textChanged, &window, [&] {
            ++calls;
            throw Error(QStringLiteral("Filtro inválido: ") + edit.text());
        });
        edit.setText(QStringLiteral("12'"));
        edit.setText(QStringLiteral("12"));
        QCOMPARE(calls, 2);
        QCOMPARE(boxes.messages().size(), 2);
        QCOMPARE(boxes.messages()[0].text, QStringLiteral("Filtro inválido: 12'"));
        QCOMPARE(boxes.messages()[1].text, QStringLiteral("Filtro inválido: 12."));
    }

    void recordersNest() {
        MessageBoxRecorder outer;
        {
            MessageBoxRecorder inner;
            MessageBoxes::information(nullptr, QStringLiteral("Informação"), QStringLiteral("Fim do Processo."));
            QCOMPARE(inner.messages().size(), 1);
            QCOMPARE(inner.messages()[0].kind, MessageKind::Information);
            QCOMPARE(inner.messages()[0].title, QStringLiteral("Informação"));
            QCOMPARE(inner.messages()[0].text, QStringLiteral("Fim do Processo."));
        }
        QVERIFY(outer.messages().isEmpty());
        MessageBoxes::error(nullptr, QStringLiteral("Erro"), QStringLiteral("Erro na Geração.\rErro: x"));
        QCOMPARE(outer.messages().size(), 1);
        QCOMPARE(outer.messages()[0].text, QStringLiteral("Erro na Geração.\rErro: x"));
    }

    // A test can look at the program while the box is open, before the operator answers it.
    void onShowRunsWhileTheBoxIsOpen() {
        MessageBoxRecorder boxes;
        QStringList order;
        boxes.setOnShow([&](const MessageRecord& box) { order << "box: " + box.text; });
        MessageBoxes::error(nullptr, QStringLiteral("Erro"), QStringLiteral("a"));
        order << "answered";
        QCOMPARE(order, (QStringList{"box: a", "answered"}));
    }

    // A question is recorded like any box and answered with the answers a test sets, in their
    // order, then with "Não", the real box's default.
    void recorderAnswersQuestions() {
        MessageBoxRecorder boxes;
        const QString title = MessageBoxes::applicationTitle();
        boxes.setAnswers({MessageBoxes::Answer::Yes, MessageBoxes::Answer::No, MessageBoxes::Answer::Yes});
        QList<bool> answers;
        for (int i = 0; i < 3; ++i)
            answers << MessageBoxes::question(nullptr, title, QStringLiteral("Unificar?"));
        MessageBoxes::information(nullptr, QStringLiteral("Informação"), QStringLiteral("Fim do Processo."));
        answers << MessageBoxes::question(nullptr, title, QStringLiteral("De novo?"));
        QCOMPARE(answers, (QList<bool>{true, false, true, false}));
        QCOMPARE(boxes.messages().size(), 5);
        QCOMPARE(boxes.messages()[0].kind, MessageKind::Question);
        QCOMPARE(boxes.messages()[0].title, QStringLiteral("unifica-contribuintes"));
        QCOMPARE(boxes.messages()[0].text, QStringLiteral("Unificar?"));
        QCOMPARE(boxes.messages()[3].kind, MessageKind::Information);
        QCOMPARE(boxes.messages()[4].text, QStringLiteral("De novo?"));
    }

    void realQuestionBox_data() {
        QTest::addColumn<int>("key"); // 0: a click on the button named
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Enter") << int(Qt::Key_Return) << QString() << false;
        QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << QString() << false;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << QString() << false;
        QTest::newRow("click on Não") << 0 << QStringLiteral("Não") << false;
        QTest::newRow("click on Sim") << 0 << QStringLiteral("Sim") << true;
    }
    // The real box, as the operator meets it: the application's title, the question icon, "Sim"
    // and "Não" in the program's own words, and "Não" for Enter and Esc. Keys go where the window
    // system sends them: to the widget that has the focus.
    void realQuestionBox() {
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(bool, answer);
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList captions;
        QString defaultCaption;
        QString escapeCaption;
        QString focusCaption;
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                captions << b->text();
            captions.sort();
            if (box->defaultButton())
                defaultCaption = box->defaultButton()->text();
            if (box->escapeButton())
                escapeCaption = box->escapeButton()->text();
            if (key != 0) {
                box->activateWindow();
                if (!QTest::qWaitForWindowActive(box))
                    return;
                QWidget* focused = QApplication::focusWidget();
                focusCaption = focused ? focused->property("text").toString() : QString();
                QTest::keyClick(focused && focused->window() == box ? focused : box, Qt::Key(key));
            } else {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == button)
                        QTest::mouseClick(b, Qt::LeftButton);
                }
            }
            acted = true;
        });
        // Should the box stay open, it is closed here and the test fails on the answer's absence.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        giveUp.start(10000);
        const bool given =
            MessageBoxes::question(nullptr, MessageBoxes::applicationTitle(), QStringLiteral("Unificar mesmo assim?"));
        QVERIFY(giveUp.isActive());
        QVERIFY(acted);
        QCOMPARE(title, QStringLiteral("unifica-contribuintes"));
        QCOMPARE(text, QStringLiteral("Unificar mesmo assim?"));
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(captions, (QStringList{"Não", "Sim"}));
        QCOMPARE(defaultCaption, QStringLiteral("Não"));
        QCOMPARE(escapeCaption, QStringLiteral("Não"));
        if (key != 0)
            QCOMPARE(focusCaption, QStringLiteral("Não"));
        QCOMPARE(given, answer);
    }
};

QTEST_MAIN(TestEventHandlers)
#include "tst_eventhandlers.moc"
