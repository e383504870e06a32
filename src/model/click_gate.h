#pragma once

#include <QGuiApplication>
#include <QObject>
#include <QStyleHints>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace corvalen {

// Tells a single click from the first half of a double click. A single click waits as the pending
// value until its owner has waited the interval and settles it; any later click or forgetting raises
// the generation, so a late settle finds nothing and no lock is needed. Lives on its owner's thread.
template <typename Value>
class ClickGate {
public:
    using Token = std::int64_t;

    explicit ClickGate(double interval = systemInterval())
        : m_interval(interval)
    {
    }

    // The platform's double-click interval, in seconds.
    static double systemInterval()
    {
        return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    }

    // Seconds on the monotonic clock that owners pass as click times.
    static double uptime()
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    double interval() const { return m_interval; }

    // A token for a single click, nothing for a double click (which drops the pending value).
    std::optional<Token> click(Value value, double at, int count = 1)
    {
        ++m_generation;
        const bool isDouble = count >= 2 || (m_lastClick && at - *m_lastClick <= m_interval);
        m_lastClick = at;
        if (isDouble) {
            m_pending.reset();
            return std::nullopt;
        }
        m_pending = std::move(value);
        return m_generation;
    }

    // The pending value while the token is still the latest click's.
    std::optional<Value> settle(Token token)
    {
        if (token != m_generation || !m_pending)
            return std::nullopt;
        return std::exchange(m_pending, std::nullopt);
    }

    // The pending value at once, for an owner about to use its place for good.
    std::optional<Value> flush()
    {
        std::optional<Value> value = std::exchange(m_pending, std::nullopt);
        forget();
        return value;
    }

    void cancel() { forget(); }

    // Waits the interval on a single-shot timer, then settles the token and hands a value that still
    // stands to onSettled. The gate must live as long as owner: the timer dies with it.
    template <typename Handler>
    void settleLater(QObject* owner, Token token, Handler onSettled)
    {
        const auto milliseconds = std::chrono::milliseconds(std::llround(m_interval * 1000.0));
        QTimer::singleShot(milliseconds, owner, [this, token, onSettled = std::move(onSettled)]() mutable {
            if (std::optional<Value> value = settle(token))
                onSettled(std::move(*value));
        });
    }

private:
    void forget()
    {
        m_pending.reset();
        m_lastClick.reset();
        ++m_generation;
    }

    double m_interval;
    std::optional<double> m_lastClick;
    Token m_generation = 0;
    std::optional<Value> m_pending;
};

} // namespace corvalen
