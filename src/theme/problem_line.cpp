/*
 * Lays out a warning mark and a wrapping text in one row; the text starts empty and is filled
 * through text().
 */
#include "theme/problem_line.h"

#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QHBoxLayout>

namespace corvalen {

ProblemLine::ProblemLine(int sideMargin, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sideMargin, 0, sideMargin, 0);
    row->setSpacing(6);
    auto* mark = new SymbolButton(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::warning);
    // The mark is a button only for its drawing: it takes neither focus nor clicks.
    mark->setFocusPolicy(Qt::NoFocus);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps the mark beside the first line when the text wraps.
    row->addWidget(mark, 0, Qt::AlignTop);
    m_text = new ThemeText(QString(), Theme::font(Theme::TextStyle::caption), Theme::warning);
    m_text->setObjectName("problem");
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

} // namespace corvalen
