#include "app/MessageBoxes.h"

#include "app/EndingSignals.h"
#include "app/Trace.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace uc {

namespace {

MessageBoxes::Presenter& presenter() {
    static MessageBoxes::Presenter instance;
    return instance;
}

// Boxes open now, one inside another's event loop at most.
int openBoxes = 0;

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

MessageBoxes::Answer showOnScreen(const MessageRecord& message, QWidget* parent) {
    QMessageBox box(iconOf(message.kind), message.title, message.text, QMessageBox::NoButton, parent);
    // The texts are the program's own and the database server's: never rich text.
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = nullptr;
    if (message.kind == MessageKind::Question) {
        // Captions of the program's own: the standard buttons would be named in the language of
        // Qt's translations, which the program does not ship. "Não" answers Enter, Esc and the
        // closing of the box: a merge that cannot be undone is never the default.
        yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.setEscapeButton(no);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    QTimer::singleShot(0, &box, [] { traceMoment("caixa"); });
    box.exec();
    if (message.kind != MessageKind::Question)
        return MessageBoxes::Answer::Ok;
    // A box ended by a signal, with no button clicked, is no "Sim" either.
    return yes && box.clickedButton() == yes && !endingSignals::terminating() ? MessageBoxes::Answer::Yes
                                                                              : MessageBoxes::Answer::No;
}

} // namespace

MessageBoxes::Answer MessageBoxes::show(MessageKind kind, QWidget* parent, const QString& title, const QString& text) {
    // A program told to end shows nothing more; what failed because of that is no news, and
    // nothing is done on its behalf.
    if (endingSignals::terminating())
        return kind == MessageKind::Question ? Answer::No : Answer::Ok;
    const MessageRecord message{kind, title, text};
    ++openBoxes;
    struct Closed {
        ~Closed() { --openBoxes; }
    } closed;
    if (const Presenter& installed = presenter())
        return installed(message);
    return showOnScreen(message, parent);
}

bool MessageBoxes::anyOpen() {
    return openBoxes > 0;
}

void MessageBoxes::information(QWidget* parent, const QString& title, const QString& text) {
    show(MessageKind::Information, parent, title, text);
}

void MessageBoxes::error(QWidget* parent, const QString& title, const QString& text) {
    show(MessageKind::Error, parent, title, text);
}

bool MessageBoxes::question(QWidget* parent, const QString& title, const QString& text) {
    return show(MessageKind::Question, parent, title, text) == Answer::Yes;
}

QString MessageBoxes::applicationTitle() {
    return QApplication::applicationDisplayName();
}

MessageBoxes::Presenter MessageBoxes::setPresenter(Presenter replacement) {
    return std::exchange(presenter(), std::move(replacement));
}

MessageBoxRecorder::MessageBoxRecorder() {
    m_previous = MessageBoxes::setPresenter([this](const MessageRecord& message) {
        m_messages.append(message);
        if (m_onShow)
            m_onShow(message);
        if (message.kind != MessageKind::Question)
            return MessageBoxes::Answer::Ok;
        // As the real box: "Não" unless told otherwise.
        if (m_answers.empty())
            return MessageBoxes::Answer::No;
        const MessageBoxes::Answer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    MessageBoxes::setPresenter(std::move(m_previous));
}

} // namespace uc
