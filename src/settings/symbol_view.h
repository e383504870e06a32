#pragma once

#include "theme/ink.h"

#include <QWidget>

namespace corvalen {

// A system symbol drawn in an Ink, at a fixed square size.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, double size, Ink ink, QWidget* parent = nullptr);
    void setInk(Ink ink);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_size;
    Ink m_ink;
};

} // namespace corvalen
