/*
 * Lays out a title and an optional widget in one row, with the stretch between them pushing the
 * second to the far edge.
 */
#include "theme/panel_header.h"

#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QHBoxLayout>

namespace corvalen {

PanelHeader::PanelHeader(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      m_title(new ThemeText(title.toUpper(), Theme::font(Theme::TextStyle::caption2, QFont::DemiBold),
                            Theme::Foreground::secondary, this)),
      m_trailing(trailing)
{
    m_title->setTracking(1.1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Null means a title alone. Otherwise the layout makes this header the widget's parent, so it
    // is deleted with the header.
    if (m_trailing)
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString PanelHeader::shownTitle() const
{
    return m_title->text();
}

} // namespace corvalen
