#pragma once

#include "theme/symbol_button.h"

#include <functional>

namespace corvalen {

// A map control: a system symbol (11, primary) centred in a 24 by 21 frame that takes the clicks, with
// its tooltip. It draws no background: it sits on a MapGhostBackground.
class MapGhostControl : public SymbolButton {
    Q_OBJECT
public:
    MapGhostControl(const QString& systemImage, const QString& help, std::function<void()> action,
                    QWidget* parent = nullptr);
};

} // namespace corvalen
