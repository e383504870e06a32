#pragma once

#include "values/print_side.h"

#include <QWidget>

namespace corvalen {

class AppModel;
class SymbolButton;

// The small capsule under a side of the print with its turn-left and turn-right buttons.
class RotateControls : public QWidget {
    Q_OBJECT
public:
    // Room around the capsule for its shadow.
    static constexpr int shadowMargin = 8;

    RotateControls(PrintSide side, AppModel& model, QWidget* parent = nullptr);

    PrintSide side() const { return m_side; }
    SymbolButton* turnLeftButton() const { return m_left; }
    SymbolButton* turnRightButton() const { return m_right; }
    // The capsule's rectangle inside the widget.
    QRect capsule() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SymbolButton* makeButton(const QString& symbol, const QString& help);

    PrintSide m_side;
    SymbolButton* m_left;
    SymbolButton* m_right;
};

} // namespace corvalen
