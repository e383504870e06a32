#pragma once

// A model over a folder of generated prints, the rail focus, and one panel in a shown, active window.
// The text read from a back is what the test put under its path; while `holdReading` is set each read
// waits for a release of `readGate`, so a back can be caught pending.

#include "model/app_model_fixture.h"
#include "panels/rail_focus.h"

#include <QApplication>
#include <QVBoxLayout>

#include <atomic>

namespace corvalen::test {

class PanelFixture : public AppModelFixture {
protected:
    ~PanelFixture() override
    {
        holding->store(false);
        readGate->release(1000);
        window.reset();
    }

    AppModel& openWithReaders()
    {
        model.reset();
        AppModel::Recognizers recognizers;
        recognizers.text = [fakes = fakes, gate = readGate, holding = holding](const QString& back) {
            if (holding->load())
                gate->acquire();
            return fakes->text(back);
        };
        recognizers.orientation = [](const QImage&) { return std::optional<OrientationResult>(); };
        model = std::make_unique<AppModel>(defaults, places, nullptr, search, std::move(recognizers));
        model->open(scans());
        return *model;
    }

    template <typename Panel>
    Panel& show()
    {
        if (!model)
            openWithReaders();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* panel = new Panel(*model, focus);
        layout->addWidget(panel);
        window->resize(324, 400);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        focus.clear(); // the window gave its first field the focus; tests start with none
        return *panel;
    }

    RailFocus focus;
    std::shared_ptr<QSemaphore> readGate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic_bool> holding = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<QWidget> window;
};

} // namespace corvalen::test
