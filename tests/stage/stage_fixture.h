#pragma once

// A model over a folder of generated prints and one stage view in a shown window.

#include "model/app_model_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace corvalen::test {

class StageFixture : public AppModelFixture {
protected:
    ~StageFixture() override { window.reset(); }

    template <typename View>
    View& show(QSize size = QSize(900, 500))
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new View(*model);
        layout->addWidget(view);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *view;
    }

    // Runs the queued reactions (layouts, updates, queued calls) now, rather than sleeping on them.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
};

} // namespace corvalen::test
