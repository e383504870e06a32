#pragma once

#include "theme/ink.h"

#include <QAbstractButton>
#include <QFont>

namespace corvalen {

// A plain button that is only its text, in a font and an Ink; the text's rectangle takes the clicks.
class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainTextButton(const QString& text, const QFont& font, Ink ink, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ink m_ink;
};

} // namespace corvalen
