/*
 * Puts a line edit inside a painted background of fixed width, with an outer layout that takes a
 * title below it. The line edit loses its frame, margins and base colour so that only the
 * background shows. Callers reach the editor directly, while showText replaces its text without
 * throwing the caret to the end.
 */
#include "panels/entry_segment.h"

#include "panels/segment_edit.h"

#include "theme/card_field_background.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalen {

EntrySegment::EntrySegment(const QString& placeholder, const QFont& font, int width, int verticalPadding,
                           QWidget* parent)
    : QWidget(parent), m_editor(new SegmentEdit), m_background(new CardFieldBackground)
{
    m_editor->setFrame(false);
    m_editor->setFont(font);
    m_editor->setAlignment(Qt::AlignCenter);
    m_editor->setPlaceholderText(placeholder);
    m_editor->setTextMargins(0, 0, 0, 0);
    QPalette clear = m_editor->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(clear);
    m_editor->setFixedHeight(QFontMetrics(font).height() + 2);

    auto* inside = new QVBoxLayout(m_background);
    // The editor is 2 taller than its font, so each padding gives up 1: with a font height of 16
    // and a padding of 5 the total is 4 + 18 + 4 = 26, which is 16 + 2 * 5.
    inside->setContentsMargins(0, verticalPadding - 1, 0, verticalPadding - 1);
    inside->addWidget(m_editor);
    m_background->setFixedWidth(width);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(m_background);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EntrySegment::setTitle(const QString& title)
{
    m_title = new ThemeText(title, Theme::font(Theme::TextStyle::caption2), Theme::Foreground::secondary, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFixedWidth(m_background->width());
    layout()->addWidget(m_title);
}

void EntrySegment::showText(const QString& text)
{
    // Setting even an equal text would drop the selection and the undo history.
    if (m_editor->text() == text)
        return;
    // The caret is kept by its distance from the end: "12" with the caret after the 1 becomes
    // "123" with the caret after the 2. The clamp covers a new text shorter than that distance.
    const int fromEnd = int(m_editor->text().size()) - m_editor->cursorPosition();
    m_editor->setText(text);
    m_editor->setCursorPosition(std::clamp(int(text.size()) - fromEnd, 0, int(text.size())));
}

} // namespace corvalen
