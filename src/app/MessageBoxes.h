#pragma once

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <initializer_list>

class QWidget;

namespace uc {

enum class MessageKind { Information, Error, Question };

struct MessageRecord {
    MessageKind kind;
    QString title;
    QString text;
};

// Every message box of the program goes through here: modal, with its kind's icon, returning when
// the operator closes it. An information or error box has the single button OK; a question has
// "Sim" and "Não", "Não" being the default and the escape button, so that Enter, Esc and the
// closed box all answer "Não". Once the program is ending on a signal, no box is shown and each
// call returns at once, a question with "Não". A test installs a presenter (usually through
// MessageBoxRecorder) that takes the boxes instead of the screen and returns at once.
class MessageBoxes {
public:
    enum class Answer { Ok, Yes, No };
    // Returns the operator's answer: Yes or No to a question, Ok to any other box.
    using Presenter = std::function<Answer(const MessageRecord&)>;

    static Answer show(MessageKind kind, QWidget* parent, const QString& title, const QString& text);
    static void information(QWidget* parent, const QString& title, const QString& text);
    static void error(QWidget* parent, const QString& title, const QString& text);
    // True when the operator answers "Sim".
    static bool question(QWidget* parent, const QString& title, const QString& text);

    // Whether a box is open now (its event loop is running).
    static bool anyOpen();

    // The application's title, the one the default error box carries.
    static QString applicationTitle();

    // Replaces how boxes are presented; an empty presenter restores the real boxes. Returns the
    // presenter that was installed before.
    static Presenter setPresenter(Presenter presenter);
};

// Records every box shown while it lives, shows none of them, answers each information and error
// box with OK, and each question with the next of the answers set, or "Não" once none is left.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const QList<MessageRecord>& messages() const { return m_messages; }
    void clear() { m_messages.clear(); }
    // The answers to the next questions, in their order: Yes for "Sim", No for "Não".
    void setAnswers(std::initializer_list<MessageBoxes::Answer> answers) { m_answers.assign(answers); }
    // Runs while a box is "open", e.g. to look at the program's state before the operator answers.
    void setOnShow(std::function<void(const MessageRecord&)> onShow) { m_onShow = std::move(onShow); }

private:
    QList<MessageRecord> m_messages;
    std::deque<MessageBoxes::Answer> m_answers;
    std::function<void(const MessageRecord&)> m_onShow;
    MessageBoxes::Presenter m_previous;
};

} // namespace uc
