#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace corvalen {

class AppModel;

// The strip of small cards under the stage, one a print of the queue: the front's thumbnail, its state
// badge, the current card taller and edged in the accent. One painted widget, whatever the queue's
// length: only the cards near the visible part are kept, each with its own thumbnail load, which is
// cancelled when the card scrolls away (the loader then skips a decode that has not started). While the
// strip moves, a card asks for its thumbnail only once it has stayed in view a moment, so a fast scroll
// through a big folder decodes little more than it shows.
class Filmstrip : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 6;
    static constexpr double paddingX = 14;
    static constexpr int scrollMs = 180;
    // How long a card scrolled into view waits before it asks for its thumbnail.
    static constexpr int loadDelayMs = 90;
    // Cards kept on either side of the visible ones.
    static constexpr int spareCards = 2;

    explicit Filmstrip(AppModel& model, QWidget* parent = nullptr);
    ~Filmstrip() override;

    // The content's scroll position: 0 shows the first card.
    double scrollOffset() const { return m_offset; }
    void setScrollOffset(double offset);
    double maximumScrollOffset() const;
    // Scrolls so the card is centred, or as near as the ends allow.
    void scrollToCard(int position, bool animated);
    bool isScrolling() const { return m_scroll.state() == QAbstractAnimation::Running; }

    // The card's rectangle in the widget, wherever it lies.
    QRectF cardRect(int position) const;
    // The card under a point, or -1.
    int cardAt(QPointF point) const;
    QString toolTipFor(int position) const;
    // The first and last positions at least partly in view (last < first when none).
    std::pair<int, int> visibleRange() const;

    // The cards kept now (those near the visible ones), and whether one has its thumbnail.
    int liveCardCount() const { return int(m_cards.size()); }
    bool hasThumbnail(int position) const;
    // How many different thumbnails have been painted on cards so far.
    int shownThumbnailCount() const { return int(m_shown.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startLoadsAfterFirstPaint();
    struct Card {
        QString url;
        qint64 serial = 0;
        QImage image;
        // Asked of the loader; a load not yet asked for starts at `due` (ms on the strip's clock).
        bool asked = false;
        qint64 due = 0;
        // The load under way, owned by the strip; none once the thumbnail came or the card let go.
        QFutureWatcher<QImage>* watcher = nullptr;
    };

    void queueChanged();
    void followIndex();
    // Keeps cards for the positions near the visible ones and drops (cancels) the others.
    void syncCards();
    void startDueLoads();
    void startLoad(int position, Card& card);
    void updateCard(int position);
    void dropCard(Card& card);
    void dropAllCards();
    void paintCard(QPainter& painter, int position, Card& card);
    void paintMark(QPainter& painter, const QRectF& card, const QString& symbol, const QColor& fill);
    double contentWidth() const;

    AppModel& m_model;
    QHash<int, Card> m_cards;
    QSet<QString> m_shown;
    double m_offset = 0;
    QVariantAnimation m_scroll;
    QTimer m_loadTimer;
    QElapsedTimer m_clock;
    qint64 m_lastScrolled = -1'000'000;
    int m_pressed = -1;
    bool m_painted = false; // loads wait for the first paint
};

} // namespace corvalen
