#pragma once

#include <QMainWindow>

namespace corvalen {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace corvalen
