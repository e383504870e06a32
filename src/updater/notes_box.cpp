/*
 * Shows the notes in a scroll area whose height is worked out once, in the constructor, from the
 * given outer width. The rounded box is painted by the widget itself and shows through because the
 * text, the scroll area and its viewport have their own backgrounds turned off.
 */
#include "updater/notes_box.h"

#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace corvalen {

NotesBox::NotesBox(const QString& notes, int width, QWidget* parent)
    : QWidget(parent)
{
    auto* text = new ThemeText(notes, Theme::font(Theme::TextStyle::callout), Theme::Foreground::secondary);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(text);
    text->setAutoFillBackground(false); // setWidget turns it on
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    const int textWidth = width - 2 * inset;
    int height = text->heightForWidth(textWidth);
    // Text 90 high gets a 90 high view without a forced scroll bar; text 200 high gets 120 and the
    // bar. A bar that narrows the text and adds lines does no harm, as the height is already at
    // its cap.
    if (height > maximumTextHeight) {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        height = maximumTextHeight;
    }
    scroll->setFixedHeight(height);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(scroll);
    setFixedWidth(width);
}

void NotesBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(box, Theme::field.current(this));
}

} // namespace corvalen
