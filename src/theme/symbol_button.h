#pragma once

#include "theme/ink.h"

#include <QAbstractButton>
#include <QFont>

namespace corvalen {

// A plain (bezel-less) button showing a system symbol, optionally followed by a text, both in one Ink:
//   auto* clear = new SymbolButton("xmark.circle.fill", 11, Theme::Foreground::tertiary);
//   auto* add = new SymbolButton("clock", 10, Theme::accent);
//   add->setLabel("Add a time", Theme::font(Theme::TextStyle::caption), 4);
// The symbol is drawn `symbolSize` logical pixels square ("the system font at N pt" gives N).
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, double symbolSize, Ink ink, QWidget* parent = nullptr);

    void setLabel(const QString& text, const QFont& font, double spacing);
    void setInk(Ink ink);
    // A frame the content is centred in, bigger than the content (0 keeps the content's size).
    void setFrameSize(QSize size);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF contentSize() const;

    QString m_symbol;
    double m_symbolSize;
    Ink m_ink;
    double m_spacing = 0;
    QSize m_frame;
};

} // namespace corvalen
