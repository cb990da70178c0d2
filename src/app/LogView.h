#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <vector>

class QMenu;

namespace uc {

// The merge log (Memo): a read-only text box of lines, without wrapping, with horizontal and
// vertical scroll bars, whose lines the operator reads, selects and copies as in a plain text box.
//
// A merge of a large group logs about two hundred thousand lines. Each line is kept once, as its
// characters in one block of Latin-1 text (a line with characters beyond Latin-1 is kept apart as
// it is), and laid out only while it is on screen, so that a line costs its characters and a few
// bytes, and appending one costs no text layout. What shows is what a plain text box shows for the
// same lines: the same font, a margin of 4 pixels around the text, one line per scroll step, the
// vertical scroll bar moving a line at a time and the horizontal one spanning the widest line,
// the text drawn and selected the same way. The width of a line is measured from its characters'
// widths and the font's adjustments between neighbouring characters, without laying it out.
//
// Operating it: a mouse press places the caret, dragging selects (the view scrolls while the mouse
// is dragged outside it), a double click selects a word and a triple click a line; the keyboard
// moves the caret and, with Shift, selects; Ctrl+A selects everything, Ctrl+C copies the
// selection, and the context menu offers the same two. Tab moves on to the next control. A line
// appended while the last line is in view keeps the last line in view.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
    // The whole text, lines joined by line feeds: what "select all" and copy give.
    Q_PROPERTY(QString plainText READ toPlainText)

public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    void clear();
    // The line joins the text at once; the scroll bars and the drawing follow when the message
    // loop next runs, or at syncView(), whichever comes first.
    void appendLine(const QString& line);
    // Brings the scroll bars up to the lines appended and marks the view for drawing: for a caller
    // that holds the message loop and is about to draw the window itself.
    void syncView();

    int lineCount() const { return int(m_starts.size()) - 1; }
    QString line(int index) const;
    QString toPlainText() const;

    // The selection as copy gives it; empty without one.
    QString selectedText() const;
    void selectAll();
    void copy() const;
    QMenu* createStandardContextMenu(const QPoint& position);

    // The topmost line shown.
    int firstVisibleLine() const { return m_topLine; }
    // Positions count characters over the whole text, a line feed between lines.
    int cursorPosition() const { return m_cursor; }
    int anchorPosition() const { return m_anchor; }
    // The position under a point of the viewport, as a click there places the caret.
    int positionAt(const QPoint& point) const;

    // For the window's accessibility interface.
    int characterCount() const;
    QString textRange(int start, int end) const;
    void setSelection(int anchor, int cursor);
    QRect characterRect(int position) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Metrics;

    int lineLength(int index) const;
    int lineStart(int index) const { return int(m_starts[std::size_t(index)]) + index; }
    int lineOf(int position) const;
    int endPosition() const;
    // The line laid out as a plain text box lays it out, kept while it may be on screen.
    QTextLayout* layoutOf(int index) const;
    qreal widthOf(const QString& text) const;
    void measure(int index);
    void remeasure();

    // Geometry: the top of a line in the viewport, and the viewport's first line.
    qreal lineTop(int index) const;
    int lineAt(qreal y) const;
    int linesInView() const;
    void adjustScrollBars();
    void ensureVisible(int position);

    void setCursor(int position, bool keepAnchor);
    void selectionChanged();
    void setClipboardSelection() const;
    bool moveCursorByKey(QKeyEvent* event);
    void pageUpDown(bool down, bool keepAnchor);
    int wordStart(int position) const;
    int startOfWord(int position) const;
    int wordEnd(int position) const;
    void extendSelectionTo(int position);
    bool inSelection(int position) const;
    void startDrag();

    // Every line's characters, Latin-1, one after the other; m_starts[i] is where line i begins
    // and m_starts[lineCount()] the end. A line that Latin-1 cannot hold takes no characters
    // here and is kept in m_wide, by its index.
    QByteArray m_text;
    std::vector<quint32> m_starts;
    QHash<int, QString> m_wide;

    static constexpr int syncEvent = QEvent::User + 221;
    bool m_syncPending = false;
    bool m_follow = false;

    std::unique_ptr<Metrics> m_metrics;
    qreal m_widest = 0;
    int m_topLine = 0;

    int m_cursor = 0;
    int m_anchor = 0;
    qreal m_cursorX = -1; // the caret's x kept over vertical moves
    bool m_hasFocus = false;

    // The mouse: what a press started.
    enum class Unit { Character, Word, Line };
    Unit m_unit = Unit::Character;
    int m_unitStart = 0; // the word or line first selected by a double or triple click
    int m_unitEnd = 0;
    bool m_mousePressed = false;
    bool m_mightStartDrag = false;
    QPoint m_pressPoint;
    QBasicTimer m_autoScroll;
    QBasicTimer m_tripleClick;
    QPoint m_tripleClickPoint;

    mutable QHash<int, std::shared_ptr<QTextLayout>> m_layouts;
};

} // namespace uc
