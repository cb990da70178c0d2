#include "app/LogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QTextLine>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace uc {

namespace {

// The space a plain text box leaves around its text.
constexpr qreal margin = 4;
constexpr int caretWidth = 1;
// Laid-out lines kept: a screenful and then some.
constexpr int keptLayouts = 256;

QTextOption logTextOption() {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

bool atWordSeparator(QChar c) {
    switch (c.unicode()) {
    case '.':
    case ',':
    case '?':
    case '!':
    case '@':
    case '#':
    case '$':
    case ':':
    case ';':
    case '-':
    case '<':
    case '>':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '=':
    case '/':
    case '+':
    case '%':
    case '&':
    case '^':
    case '*':
    case '\'':
    case '"':
    case '`':
    case '~':
    case '|':
    case '\\':
        return true;
    default:
        return false;
    }
}

// The window's accessibility interface of the log: editable text, read-only, as a plain text box
// presents itself (the Windows style draws text boxes' frames by this role).
class LogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    using QAccessibleWidget::text;

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && view()->anchorPosition() != view()->cursorPosition()) {
            *startOffset = std::min(view()->anchorPosition(), view()->cursorPosition());
            *endOffset = std::max(view()->anchorPosition(), view()->cursorPosition());
        }
    }
    int selectionCount() const override { return view()->anchorPosition() != view()->cursorPosition() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { view()->setSelection(view()->cursorPosition(), view()->cursorPosition()); }
    void setSelection(int, int startOffset, int endOffset) override { view()->setSelection(startOffset, endOffset); }
    int cursorPosition() const override { return view()->cursorPosition(); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int startOffset, int endOffset) const override { return view()->textRange(startOffset, endOffset); }
    int characterCount() const override { return view()->characterCount(); }
    QRect characterRect(int offset) const override {
        const QRect r = view()->characterRect(offset);
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return view()->positionAt(view()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int) override { view()->setSelection(startIndex, startIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    LogView* view() const { return static_cast<LogView*>(widget()); }
};

QAccessibleInterface* logAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("uc::LogView") && object && object->isWidgetType())
        return new LogAccessible(static_cast<LogView*>(object));
    return nullptr;
}

} // namespace

// What the font gives: the line height a plain text box uses, and the widths of characters and of
// neighbouring pairs of them (their kerning, and ligatures of two), measured once each as needed.
struct LogView::Metrics {
    QFont font;
    qreal lineHeight = 0;
    int lineSpacing = 1;
    float advance[256];
    std::vector<float> pairs; // 256 x 256, NaN until measured
    QFontMetricsF metrics;

    Metrics(const QFont& f, QPaintDevice* device)
        : font(f, device), pairs(256 * 256, std::numeric_limits<float>::quiet_NaN()), metrics(font, device) {
        QTextLayout layout(QStringLiteral("X"), font, device);
        layout.setTextOption(logTextOption());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLeadingIncluded(true);
        line.setLineWidth(qreal(INT_MAX));
        layout.endLayout();
        lineHeight = line.height();
        if (line.leading() < 0)
            lineHeight += std::ceil(line.leading());
        lineSpacing = std::max(1, QFontMetrics(font, device).lineSpacing());
        for (int c = 0; c < 256; ++c)
            advance[c] = float(metrics.horizontalAdvance(QString(QChar(c))));
    }

    float pair(uchar a, uchar b) {
        float& p = pairs[std::size_t(a) * 256 + b];
        if (std::isnan(p)) {
            const QChar text[2] = {QChar(a), QChar(b)};
            p = float(metrics.horizontalAdvance(QString(text, 2))) - advance[a] - advance[b];
        }
        return p;
    }

    qreal latin1Width(const char* text, qsizetype length) {
        qreal width = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const auto c = uchar(text[i]);
            width += advance[c];
            if (i > 0)
                width += pair(uchar(text[i - 1]), c);
        }
        return width;
    }
};

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), m_starts{0} {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(logAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_KeyCompression);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(1);
    m_metrics = std::make_unique<Metrics>(font(), viewport());
    adjustScrollBars();
}

LogView::~LogView() = default;

// ---------------------------------------------------------------------------------------------
// The lines

void LogView::clear() {
    m_syncPending = false;
    m_text.clear();
    m_text.squeeze();
    m_starts.assign(1, 0);
    m_starts.shrink_to_fit();
    m_wide.clear();
    m_layouts.clear();
    m_widest = 0;
    m_topLine = 0;
    m_cursor = m_anchor = 0;
    m_cursorX = -1;
    m_unit = Unit::Character;
    adjustScrollBars();
    viewport()->update();
}

void LogView::appendLine(const QString& line) {
    // As a plain text box: a caret at the end of the text stays at its end, and the view follows
    // the new line when its last line was in view (see syncView).
    const int oldEnd = endPosition();
    const bool cursorAtEnd = m_cursor == oldEnd, anchorAtEnd = m_anchor == oldEnd;
    if (!m_syncPending) {
        const int last = std::max(0, lineCount() - 1);
        m_follow = isVisible() && lineTop(last) + m_metrics->lineHeight + margin <= viewport()->height() - 1;
        m_syncPending = true;
        // The scroll bars and the drawing catch up once the message loop runs, or at syncView().
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(syncEvent)));
    }

    const int index = lineCount();
    const qsizetype start = m_text.size();
    bool latin1 = true;
    for (const QChar c : line) {
        if (c.unicode() > 0xff) {
            latin1 = false;
            break;
        }
    }
    if (latin1) {
        m_text.resize(start + line.size());
        char* out = m_text.data() + start;
        for (const QChar c : line)
            *out++ = char(c.unicode());
    } else {
        // Kept as it is; its place in the Latin-1 text holds as many placeholders.
        m_text.append(QByteArray(line.size(), '?'));
        m_wide.insert(index, line);
    }
    m_starts.push_back(quint32(m_text.size()));
    measure(index);
    // The empty log's one empty line may have been laid out already.
    if (index == 0)
        m_layouts.clear();

    const int newEnd = endPosition();
    if (cursorAtEnd)
        m_cursor = newEnd;
    if (anchorAtEnd)
        m_anchor = newEnd;
}

void LogView::syncView() {
    if (!m_syncPending)
        return;
    m_syncPending = false;
    adjustScrollBars();
    QScrollBar* vertical = verticalScrollBar();
    if (m_follow && vertical->value() != vertical->maximum())
        vertical->setValue(vertical->maximum());
    viewport()->update();
}

int LogView::lineLength(int index) const {
    if (index >= lineCount())
        return 0;
    return int(m_starts[std::size_t(index) + 1] - m_starts[std::size_t(index)]);
}

QString LogView::line(int index) const {
    if (index < 0 || index >= lineCount())
        return QString();
    if (!m_wide.isEmpty()) {
        const auto wide = m_wide.constFind(index);
        if (wide != m_wide.constEnd())
            return *wide;
    }
    return QString::fromLatin1(m_text.constData() + m_starts[std::size_t(index)], lineLength(index));
}

QString LogView::toPlainText() const {
    return textRange(0, characterCount());
}

int LogView::characterCount() const {
    return endPosition();
}

int LogView::endPosition() const {
    return lineCount() == 0 ? 0 : lineStart(lineCount() - 1) + lineLength(lineCount() - 1);
}

int LogView::lineOf(int position) const {
    // The last line whose start is at or before the position.
    int low = 0, high = std::max(0, lineCount() - 1);
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (lineStart(middle) <= position)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

QString LogView::textRange(int start, int end) const {
    start = std::clamp(start, 0, endPosition());
    end = std::clamp(end, start, endPosition());
    if (start == end)
        return QString();
    QString text;
    text.reserve(end - start);
    const int first = lineOf(start), last = lineOf(end);
    for (int i = first; i <= last; ++i) {
        const int from = i == first ? start - lineStart(i) : 0;
        const int to = i == last ? end - lineStart(i) : lineLength(i) + 1;
        const int length = std::min(to, lineLength(i)) - from;
        if (length > 0) {
            if (m_wide.contains(i))
                text += QStringView(m_wide.value(i)).mid(from, length);
            else
                text += QLatin1String(m_text.constData() + m_starts[std::size_t(i)] + from, length);
        }
        if (to > lineLength(i))
            text += QLatin1Char('\n');
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Measuring and laying out

qreal LogView::widthOf(const QString& text) const {
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return m_metrics->metrics.horizontalAdvance(text);
    }
    const QByteArray latin1 = text.toLatin1();
    return m_metrics->latin1Width(latin1.constData(), latin1.size());
}

void LogView::measure(int index) {
    const int length = lineLength(index);
    if (length == 0)
        return;
    const qreal width = m_wide.contains(index)
                            ? widthOf(m_wide.value(index))
                            : m_metrics->latin1Width(m_text.constData() + m_starts[std::size_t(index)], length);
    m_widest = std::max(m_widest, width);
}

void LogView::remeasure() {
    m_metrics = std::make_unique<Metrics>(font(), viewport());
    m_layouts.clear();
    m_widest = 0;
    for (int i = 0; i < lineCount(); ++i)
        measure(i);
    adjustScrollBars();
    viewport()->update();
}

QTextLayout* LogView::layoutOf(int index) const {
    auto found = m_layouts.find(index);
    if (found != m_layouts.end())
        return found->get();
    if (m_layouts.size() >= keptLayouts)
        m_layouts.clear();
    auto layout = std::make_shared<QTextLayout>(line(index), m_metrics->font, viewport());
    layout->setTextOption(logTextOption());
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine textLine = layout->createLine();
    if (textLine.isValid()) {
        textLine.setLeadingIncluded(true);
        textLine.setLineWidth(qreal(INT_MAX) - 2 * margin);
        textLine.setPosition(QPointF(margin, 0));
    }
    layout->endLayout();
    m_layouts.insert(index, layout);
    return layout.get();
}

// ---------------------------------------------------------------------------------------------
// Geometry and scrolling

qreal LogView::lineTop(int index) const {
    return (index - m_topLine) * m_metrics->lineHeight + (m_topLine == 0 ? margin : 0);
}

int LogView::lineAt(qreal y) const {
    const qreal top = m_topLine == 0 ? margin : 0;
    const int index = m_topLine + int(std::floor((y - top) / m_metrics->lineHeight));
    return std::clamp(index, 0, std::max(0, lineCount() - 1));
}

int LogView::linesInView() const {
    // The lines that fit wholly, the last one with the margin below it.
    const qreal visible = viewport()->height() - margin - 1;
    const int lines = std::max(1, lineCount());
    if (visible < m_metrics->lineHeight + margin)
        return 0;
    return std::min(lines, int(std::floor((visible - margin) / m_metrics->lineHeight)));
}

void LogView::adjustScrollBars() {
    const int lines = std::max(1, lineCount());
    int maximum = 0, page = 0;
    if (isVisible()) {
        page = linesInView();
        maximum = std::max(0, lines - page);
    } else {
        maximum = lines - 1;
        page = viewport()->height() / m_metrics->lineSpacing;
    }
    QScrollBar* vertical = verticalScrollBar();
    const int top = m_topLine;
    vertical->setRange(0, maximum);
    vertical->setPageStep(page);
    vertical->setValue(std::min(top, maximum));
    m_topLine = vertical->value();

    const int width = viewport()->width();
    const qreal document = std::max(qreal(width), m_widest + 2 * margin);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, int(document) - width);
    horizontal->setPageStep(width);
}

void LogView::scrollContentsBy(int, int) {
    m_topLine = verticalScrollBar()->value();
    viewport()->update();
}

void LogView::ensureVisible(int position) {
    syncView();
    const int index = lineOf(position);
    const qreal h = m_metrics->lineHeight;
    const int height = viewport()->height();
    if (lineTop(index) + h > height) {
        // The caret's line goes to the bottom of the view: the first line from which it fits.
        int top = index;
        while (top > 0 && (index - top + 2) * h + (top - 1 == 0 ? margin : 0) <= height)
            --top;
        verticalScrollBar()->setValue(top);
    } else if (lineTop(index) < 0) {
        verticalScrollBar()->setValue(index);
    }
    // Horizontally the caret goes to the middle of the view when it is outside it.
    QTextLayout* layout = layoutOf(index);
    if (layout->lineCount() == 0)
        return;
    const qreal x = layout->lineAt(0).cursorToX(position - lineStart(index));
    QScrollBar* horizontal = horizontalScrollBar();
    const int left = int(x) - horizontal->value();
    if (left < 0 || left + caretWidth - 1 > viewport()->width() - 1)
        horizontal->setValue(int(x) + caretWidth / 2 - viewport()->width() / 2);
}

int LogView::positionAt(const QPoint& point) const {
    if (lineCount() == 0)
        return 0;
    const int index = lineAt(point.y());
    const qreal y = point.y() - lineTop(index);
    if (y < 0)
        return lineStart(index);
    if (y >= m_metrics->lineHeight)
        return lineStart(index) + lineLength(index);
    QTextLayout* layout = layoutOf(index);
    if (layout->lineCount() == 0)
        return lineStart(index);
    return lineStart(index) +
           layout->lineAt(0).xToCursor(point.x() + horizontalScrollBar()->value(), QTextLine::CursorBetweenCharacters);
}

QRect LogView::characterRect(int position) const {
    const int index = lineOf(std::clamp(position, 0, endPosition()));
    QTextLayout* layout = layoutOf(index);
    const int column = position - lineStart(index);
    const qreal x = layout->lineCount() ? layout->lineAt(0).cursorToX(column) : margin;
    const qreal next = layout->lineCount() ? layout->lineAt(0).cursorToX(column + 1) : margin;
    return QRectF(x - horizontalScrollBar()->value(), lineTop(index), std::max<qreal>(1, next - x),
                  m_metrics->lineHeight)
        .toAlignedRect();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void LogView::paintEvent(QPaintEvent* event) {
    syncView();
    QPainter painter(viewport());
    const qreal x = -horizontalScrollBar()->value();
    QRect clip = event->rect();
    const qreal documentWidth = std::max(qreal(viewport()->width()), m_widest + 2 * margin);
    // The right margin stays clear of the selection's full-width highlight.
    clip.setRight(std::min(clip.right(), int(x + documentWidth - margin + caretWidth)));
    painter.setClipRect(clip);
    painter.setBrushOrigin(QPointF(x, lineTop(m_topLine)));
    painter.setPen(palette().text().color());

    QTextLayout::FormatRange selected;
    const int selectionStart = std::min(m_anchor, m_cursor), selectionEnd = std::max(m_anchor, m_cursor);
    if (selectionStart != selectionEnd) {
        const QPalette::ColorGroup group = m_hasFocus ? QPalette::Active : QPalette::Inactive;
        selected.format.setBackground(palette().brush(group, QPalette::Highlight));
        selected.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            selected.format.setProperty(QTextFormat::FullWidthSelection, true);
    }
    const bool caret = m_hasFocus && isEnabled();

    // An empty log is one empty line, where the caret shows.
    for (int i = m_topLine; i < std::max(1, lineCount()); ++i) {
        const qreal top = lineTop(i);
        if (top > viewport()->height())
            break;
        const qreal bottom = top + m_metrics->lineHeight + (i + 1 >= lineCount() ? margin : 0);
        if (bottom < clip.top() || top > clip.bottom())
            continue;
        const int start = lineStart(i), length = lineLength(i) + 1;
        QList<QTextLayout::FormatRange> selections;
        if (selectionStart != selectionEnd) {
            const int from = selectionStart - start, to = selectionEnd - start;
            if (from < length && to > 0 && to > from) {
                selected.start = from;
                selected.length = to - from;
                selections.append(selected);
            }
        }
        QTextLayout* layout = layoutOf(i);
        layout->draw(&painter, QPointF(x, top), selections, clip);
        if (caret && m_cursor >= start && m_cursor < start + length)
            layout->drawCursor(&painter, QPointF(x, top), m_cursor - start, caretWidth);
    }
}

// ---------------------------------------------------------------------------------------------
// Selecting and copying

bool LogView::inSelection(int position) const {
    return m_anchor != m_cursor && position >= std::min(m_anchor, m_cursor) && position <= std::max(m_anchor, m_cursor);
}

void LogView::setCursor(int position, bool keepAnchor) {
    position = std::clamp(position, 0, endPosition());
    m_cursor = position;
    if (!keepAnchor)
        m_anchor = position;
    selectionChanged();
}

void LogView::setSelection(int anchor, int cursor) {
    m_anchor = std::clamp(anchor, 0, endPosition());
    setCursor(cursor, true);
    ensureVisible(m_cursor);
}

void LogView::selectionChanged() {
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, m_cursor);
        QAccessible::updateAccessibility(&event);
    }
}

QString LogView::selectedText() const {
    return textRange(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor));
}

void LogView::selectAll() {
    m_anchor = 0;
    setCursor(endPosition(), true);
}

void LogView::copy() const {
    if (m_anchor == m_cursor)
        return;
    QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::setClipboardSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_anchor != m_cursor && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

QMenu* LogView::createStandardContextMenu(const QPoint&) {
    // As a read-only plain text box's menu: copy and select all, with their shortcuts.
    auto* menu = new QMenu(this);
    const auto withShortcut = [](const char* text, QKeySequence::StandardKey key) {
        QString caption = QCoreApplication::translate("QWidgetTextControl", text);
        if (!QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) &&
            QGuiApplication::styleHints()->showShortcutsInContextMenus())
            caption += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        return caption;
    };
    QAction* copyAction =
        menu->addAction(withShortcut(QT_TRANSLATE_NOOP("QWidgetTextControl", "&Copy"), QKeySequence::Copy));
    copyAction->setEnabled(m_anchor != m_cursor);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    if (const QIcon icon = QIcon::fromTheme(QStringLiteral("edit-copy")); !icon.isNull())
        copyAction->setIcon(icon);
    connect(copyAction, &QAction::triggered, this, [this] { copy(); });
    menu->addSeparator();
    QAction* allAction =
        menu->addAction(withShortcut(QT_TRANSLATE_NOOP("QWidgetTextControl", "Select All"), QKeySequence::SelectAll));
    allAction->setEnabled(endPosition() > 0);
    allAction->setObjectName(QStringLiteral("select-all"));
    if (const QIcon icon = QIcon::fromTheme(QStringLiteral("edit-select-all")); !icon.isNull())
        allAction->setIcon(icon);
    connect(allAction, &QAction::triggered, this, [this] {
        selectAll();
        setClipboardSelection();
    });
    return menu;
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------------------
// The keyboard

int LogView::wordStart(int position) const {
    const int index = lineOf(position);
    const int column = position - lineStart(index);
    if (column == 0)
        return position;
    return lineStart(index) + layoutOf(index)->previousCursorPosition(column, QTextLayout::SkipWords);
}

int LogView::startOfWord(int position) const {
    const int index = lineOf(position);
    const QString text = line(index);
    const int column = position - lineStart(index), length = int(text.size());
    if (column == 0)
        return position;
    if (column == length && (text[column - 1].isSpace() || atWordSeparator(text[column - 1])))
        return position;
    return lineStart(index) +
           layoutOf(index)->previousCursorPosition(column < length ? column + 1 : column, QTextLayout::SkipWords);
}

int LogView::wordEnd(int position) const {
    const int index = lineOf(position);
    const QString text = line(index);
    int column = position - lineStart(index);
    const int length = int(text.size());
    if (column >= length)
        return position;
    if (atWordSeparator(text[column])) {
        ++column;
        while (column < length && atWordSeparator(text[column]))
            ++column;
    } else {
        while (column < length && !text[column].isSpace() && !atWordSeparator(text[column]))
            ++column;
    }
    return lineStart(index) + column;
}

bool LogView::moveCursorByKey(QKeyEvent* event) {
    struct Move {
        QKeySequence::StandardKey move, select;
    };
    enum Kind { Left, Right, WordLeft, WordRight, Up, Down, LineStart, LineEnd, DocumentStart, DocumentEnd };
    static const std::pair<Move, Kind> moves[] = {
        {{QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar}, Left},
        {{QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar}, Right},
        {{QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord}, WordLeft},
        {{QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord}, WordRight},
        {{QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine}, Up},
        {{QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine}, Down},
        {{QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine}, LineStart},
        {{QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine}, LineEnd},
        {{QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock}, LineStart},
        {{QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock}, LineEnd},
        {{QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument}, DocumentStart},
        {{QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument}, DocumentEnd},
    };
    for (const auto& [keys, kind] : moves) {
        const bool select = event->matches(keys.select);
        if (!select && !event->matches(keys.move))
            continue;
        const int index = lineOf(m_cursor);
        const int column = m_cursor - lineStart(index);
        int target = m_cursor;
        const bool vertical = kind == Up || kind == Down;
        if (vertical && m_cursorX < 0) {
            QTextLayout* layout = layoutOf(index);
            m_cursorX = layout->lineCount() ? layout->lineAt(0).cursorToX(column) : margin;
        }
        switch (kind) {
        case Left:
            target = m_cursor - 1;
            break;
        case Right:
            target = m_cursor + 1;
            break;
        case WordLeft:
            target = column == 0 ? m_cursor - 1 : wordStart(m_cursor);
            break;
        case WordRight:
            if (column >= lineLength(index)) {
                target = m_cursor + 1;
            } else {
                target = lineStart(index) + layoutOf(index)->nextCursorPosition(column, QTextLayout::SkipWords);
            }
            break;
        case Up:
        case Down: {
            const int next = index + (kind == Up ? -1 : 1);
            if (next < 0 || next >= lineCount())
                break;
            QTextLayout* layout = layoutOf(next);
            target = lineStart(next) + (layout->lineCount() ? layout->lineAt(0).xToCursor(m_cursorX) : 0);
            break;
        }
        case LineStart:
            target = lineStart(index);
            break;
        case LineEnd:
            target = lineStart(index) + lineLength(index);
            break;
        case DocumentStart:
            target = 0;
            break;
        case DocumentEnd:
            target = endPosition();
            break;
        }
        if (!vertical)
            m_cursorX = -1;
        setCursor(target, select);
        ensureVisible(m_cursor);
        setClipboardSelection();
        return true;
    }
    return false;
}

void LogView::pageUpDown(bool down, bool keepAnchor) {
    // As a plain text box: the view moves by the lines that fit in it, and the caret goes down (or
    // up) line by line, keeping its x, until it is back at the height where it was in the view.
    ensureVisible(m_cursor);
    const qreal h = m_metrics->lineHeight;
    const int lines = std::max(1, lineCount());
    const auto blockHeight = [&](int index) { return h + (index == lines - 1 ? margin : 0); };
    const int index = lineOf(m_cursor);
    if (m_cursorX < 0) {
        QTextLayout* layout = layoutOf(index);
        m_cursorX = layout->lineCount() ? layout->lineAt(0).cursorToX(m_cursor - lineStart(index)) : margin;
    }
    qreal lastY = lineTop(index);
    const qreal offset = m_topLine == 0 ? -margin : 0;
    const int height = viewport()->height();
    if (down) {
        const qreal bottom = offset + height;
        int block = m_topLine;
        qreal y = 0;
        bool atEnd = false;
        while (y + blockHeight(block) <= bottom) {
            if (block + 1 >= lines) {
                atEnd = true;
                lastY = bottom;
                break;
            }
            y += blockHeight(block);
            ++block;
        }
        if (!atEnd)
            verticalScrollBar()->setValue(block);
    } else {
        const qreal top = offset - height;
        int block = m_topLine;
        qreal y = 0;
        while (y >= top) {
            if (block == 0) {
                if (m_topLine == 0)
                    lastY = 0;
                break;
            }
            --block;
            y -= blockHeight(block);
        }
        if (!(0 >= top - y) && block + 1 < lines && block + 1 != m_topLine)
            ++block;
        verticalScrollBar()->setValue(block);
    }
    lastY += m_topLine == 0 ? -margin : 0;
    int target = index;
    bool moved = false;
    do {
        moved = down ? target + 1 < lines : target > 0;
        if (moved)
            target += down ? 1 : -1;
    } while (moved && (down ? (target - m_topLine) * h < lastY : (target - m_topLine) * h > lastY));
    if (target != index) {
        QTextLayout* layout = layoutOf(target);
        setCursor(lineStart(target) + (layout->lineCount() ? layout->lineAt(0).xToCursor(m_cursorX) : 0), keepAnchor);
    }
    ensureVisible(m_cursor);
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::SelectAll) {
        selectAll();
        setClipboardSelection();
        event->accept();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectPreviousPage || event == QKeySequence::SelectNextPage ||
        event == QKeySequence::MoveToPreviousPage || event == QKeySequence::MoveToNextPage) {
        pageUpDown(event == QKeySequence::SelectNextPage || event == QKeySequence::MoveToNextPage,
                   event == QKeySequence::SelectPreviousPage || event == QKeySequence::SelectNextPage);
        setClipboardSelection();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                                  : QAbstractSlider::SliderPageStepAdd);
        event->accept();
        return;
    }
    if (moveCursorByKey(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The mouse

void LogView::extendSelectionTo(int position) {
    switch (m_unit) {
    case Unit::Character:
        setCursor(position, true);
        break;
    case Unit::Word:
        if (position < m_unitStart) {
            m_anchor = m_unitEnd;
            setCursor(wordStart(position), true);
        } else {
            m_anchor = m_unitStart;
            setCursor(std::max(m_unitEnd, wordEnd(position)), true);
        }
        break;
    case Unit::Line: {
        const int index = lineOf(position);
        if (position < m_unitStart) {
            m_anchor = m_unitEnd;
            setCursor(lineStart(index), true);
        } else {
            m_anchor = m_unitStart;
            setCursor(std::max(m_unitEnd, std::min(endPosition(), lineStart(index) + lineLength(index) + 1)), true);
        }
        break;
    }
    }
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    m_mousePressed = true;
    m_mightStartDrag = false;
    m_cursorX = -1;
    if (m_tripleClick.isActive() &&
        (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        // The third click: the whole line, its line feed included.
        m_tripleClick.stop();
        const int index = lineOf(m_cursor);
        m_unit = Unit::Line;
        m_unitStart = lineStart(index);
        m_unitEnd = std::min(endPosition(), m_unitStart + lineLength(index) + 1);
        m_anchor = m_unitStart;
        setCursor(m_unitEnd, true);
        return;
    }
    const int position = positionAt(point);
    if (event->modifiers() == Qt::ShiftModifier) {
        extendSelectionTo(position);
        return;
    }
    if (inSelection(position) && m_unit == Unit::Character) {
        // Dragging the selection out takes its text along.
        m_mightStartDrag = true;
        m_pressPoint = point;
        return;
    }
    m_unit = Unit::Character;
    setCursor(position, false);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !m_mousePressed)
        return;
    const QPoint point = event->position().toPoint();
    if (m_mightStartDrag) {
        if ((point - m_pressPoint).manhattanLength() > QApplication::startDragDistance())
            startDrag();
        return;
    }
    extendSelectionTo(positionAt(point));
    if (event->source() == Qt::MouseEventNotSynthesized) {
        if (viewport()->rect().contains(point))
            m_autoScroll.stop();
        else if (!m_autoScroll.isActive())
            m_autoScroll.start(100, this);
    }
}

void LogView::startDrag() {
    m_mightStartDrag = false;
    m_mousePressed = false;
    auto* data = new QMimeData;
    data->setText(selectedText());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_mightStartDrag) {
        // A click inside the selection without dragging: the caret goes there.
        m_mightStartDrag = false;
        m_unit = Unit::Character;
        setCursor(positionAt(event->position().toPoint()), false);
    }
    m_mousePressed = false;
    if (m_autoScroll.isActive()) {
        m_autoScroll.stop();
        ensureVisible(m_cursor);
    }
    if (event->button() == Qt::LeftButton)
        setClipboardSelection();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The word under the mouse (or the run of separators there); nothing on an empty line.
    const QPoint point = event->position().toPoint();
    const int position = positionAt(point);
    const int index = lineOf(position);
    m_mousePressed = true;
    m_mightStartDrag = false;
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    m_tripleClickPoint = point;
    setCursor(position, false);
    if (lineLength(index) == 0)
        return;
    const int start = startOfWord(position);
    m_unit = Unit::Word;
    m_unitStart = start;
    m_unitEnd = wordEnd(start);
    m_anchor = start;
    setCursor(m_unitEnd, true);
    setClipboardSelection();
}

void LogView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
        return;
    }
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Dragging outside the view scrolls it, the faster the farther away.
    const QRect visible = viewport()->rect();
    const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
    extendSelectionTo(positionAt(point));
    const int deltaY = std::max(point.y() - visible.top(), visible.bottom() - point.y()) - visible.height();
    const int deltaX = std::max(point.x() - visible.left(), visible.right() - point.x()) - visible.width();
    int delta = std::max(deltaX, deltaY);
    if (delta >= 0) {
        delta = std::max(delta, 7);
        m_autoScroll.start(4900 / (delta * delta), this);
        if (deltaY > 0)
            verticalScrollBar()->triggerAction(point.y() < visible.center().y() ? QAbstractSlider::SliderSingleStepSub
                                                                                : QAbstractSlider::SliderSingleStepAdd);
        if (deltaX > 0)
            horizontalScrollBar()->triggerAction(point.x() < visible.center().x()
                                                     ? QAbstractSlider::SliderSingleStepSub
                                                     : QAbstractSlider::SliderSingleStepAdd);
    }
}

void LogView::wheelEvent(QWheelEvent* event) {
    // Ctrl and the wheel would change a plain text box's font size in points; the log's font is
    // set in pixels, for which that does nothing.
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Focus, size, font

void LogView::focusInEvent(QFocusEvent* event) {
    m_hasFocus = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void LogView::focusOutEvent(QFocusEvent* event) {
    m_hasFocus = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    syncView();
    adjustScrollBars();
}

void LogView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    syncView();
    adjustScrollBars();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        remeasure();
    else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        viewport()->update();
}

bool LogView::event(QEvent* event) {
    if (event->type() == QEvent::Type(syncEvent)) {
        syncView();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

} // namespace uc
