/*
 * A text editor that sets its own height and tells the user's edits from text set by code. Each
 * change of the document's size or the widget's width ends in fitHeight. m_shown holds the last
 * text shown or typed, and m_showing mutes textChanged while showText runs, so edited goes out for
 * changes from elsewhere only.
 */
#include "panels/caption_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvalen {

namespace {
bool isBareReturn(const QKeyEvent* key)
{
    // Enter on the keypad carries KeypadModifier, which would otherwise make it count as Return
    // with a modifier.
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}
} // namespace

CaptionEditor::CaptionEditor(int maximumLines, QWidget* parent) : QTextEdit(parent), m_maximumLines(maximumLines)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &CaptionEditor::fitHeight);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_showing)
            return;
        m_shown = toPlainText();
        Q_EMIT edited(m_shown);
    });
    fitHeight();
}

void CaptionEditor::showText(const QString& text)
{
    // m_shown is compared too, because toPlainText may differ from the text given: one with a
    // no-break space would otherwise be set anew at each call.
    if (text == m_shown || text == toPlainText())
        return;
    m_shown = text;
    const QScopedValueRollback showing(m_showing, true);
    // The caret keeps its distance from the end: at 2 of 4 characters it is 2 from the end, so in
    // a new text of 9 it lands on 7.
    const int fromEnd = int(toPlainText().size()) - textCursor().position();
    setPlainText(text);
    const int length = int(toPlainText().size());
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(length - fromEnd, 0, length));
    setTextCursor(cursor);
}

int CaptionEditor::shownLines() const
{
    const double line = fontMetrics().lineSpacing();
    return int(std::lround(height() / line));
}

bool CaptionEditor::event(QEvent* event)
{
    // Without this the editor would claim Return before the window's Save shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride && isBareReturn(static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QTextEdit::event(event);
}

void CaptionEditor::keyPressEvent(QKeyEvent* event)
{
    if (isBareReturn(event)) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CaptionEditor::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void CaptionEditor::fitHeight()
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, 1, m_maximumLines);
    const int height = int(std::ceil(shown * fontMetrics().lineSpacing()));
    // setFixedHeight leads back here through resizeEvent; an unchanged height ends that loop.
    if (height != this->height())
        setFixedHeight(height);
}

} // namespace corvalen
