#pragma once

#include "stage/stage_surface.h"

namespace corvalen {

class AppModel;
class ThemeText;

// While the open folder holds no photos: which files are read, and another folder to choose.
class EmptyFolderView : public StageSurface {
    Q_OBJECT
public:
    explicit EmptyFolderView(AppModel& model, QWidget* parent = nullptr);

    QString title() const;

private:
    void refresh();

    AppModel& m_model;
    ThemeText* m_title = nullptr;
};

} // namespace corvalen
