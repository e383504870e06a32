#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvalen::screenshots {

// What a screen needs while it is set up: a scratch folder of its own and a way to let queued work and
// background loads arrive before the picture is taken.
class ScreenshotContext {
public:
    explicit ScreenshotContext(QString folder) : m_folder(std::move(folder)) {}

    // An empty folder that lives until the picture is taken.
    QString folder() const { return m_folder; }
    bool dark() const;

    // Runs the event loop until the condition holds or the time is up; returns the condition.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) const;
    // Runs the event loop for a while (animations, queued reactions).
    void settle(int ms = 200) const;

    // Photographs this window instead of the widget the factory returns, which then only keeps what
    // the picture needs alive (for windows that something else owns).
    void setSubject(QWidget* subject) { m_subject = subject; }
    QWidget* subject() const { return m_subject; }

private:
    QString m_folder;
    QWidget* m_subject = nullptr;
};

// Builds the widget to photograph. The widget is shown at its size, let settle, and grabbed; the
// extra objects it needs (a model, stores) live as its children or in `keepAlive`.
using ScreenshotFactory = std::function<std::unique_ptr<QWidget>(ScreenshotContext&)>;

struct ScreenshotRegistrar {
    ScreenshotRegistrar(const char* name, ScreenshotFactory factory);
};

} // namespace corvalen::screenshots

#define CORVALEN_SCREENSHOT_CAT2(a, b) a##b
#define CORVALEN_SCREENSHOT_CAT(a, b) CORVALEN_SCREENSHOT_CAT2(a, b)

// CORVALEN_SCREENSHOT("date-panel-empty", [](ScreenshotContext& context) { ... return widget; });
#define CORVALEN_SCREENSHOT(name, ...)                                                                 \
    static const ::corvalen::screenshots::ScreenshotRegistrar CORVALEN_SCREENSHOT_CAT(                 \
        screenshotRegistrar_, __LINE__)(name, __VA_ARGS__)
