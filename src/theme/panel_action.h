#pragma once

#include <QAbstractButton>

#include <functional>

namespace corvalen {

// A panel's small text button: caption, medium, accent when enabled and tertiary when disabled; no
// bezel, the whole text rectangle clickable. A disabled action never runs.
class PanelAction : public QAbstractButton {
    Q_OBJECT
public:
    PanelAction(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalen
