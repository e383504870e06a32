#pragma once

#include "stage/stage_surface.h"

class QVBoxLayout;

namespace corvalen {

class AppModel;
class ThemeText;

// While no folder is open: how pairing works in the current suffixes, the folder chooser and the first
// five recent folders.
class WelcomeView : public StageSurface {
    Q_OBJECT
public:
    static constexpr int recentLimit = 5;

    explicit WelcomeView(AppModel& model, QWidget* parent = nullptr);

    QString explainer() const;
    QStringList recentRows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    ThemeText* m_explainer = nullptr;
    QWidget* m_recent = nullptr;
    QVBoxLayout* m_recentRows = nullptr;
};

} // namespace corvalen
