#include "model/click_gate.h"

#include <QObject>
#include <QTest>
#include <gmock/gmock.h>

#include <memory>

namespace corvalen {
namespace {

using Gate = ClickGate<QString>;

TEST(ClickGate, SecondClickWithinIntervalIsDoubleAndDropsThePendingValue)
{
    Gate gate(0.5);
    EXPECT_EQ(gate.click("first", 0.0), 1);
    EXPECT_EQ(gate.click("second", 0.3), std::nullopt);
    EXPECT_EQ(gate.settle(1), std::nullopt);
    // Every click records its time, so a third one close to the second is a double click again.
    EXPECT_EQ(gate.click("third", 0.7), std::nullopt);
    EXPECT_EQ(gate.settle(3), std::nullopt);
}

TEST(ClickGate, ClickCountOfTwoIsDoubleEvenAsTheFirstClick)
{
    Gate gate(0.5);
    EXPECT_EQ(gate.click("a", 10.0, 2), std::nullopt);
    EXPECT_EQ(gate.flush(), std::nullopt);
}

TEST(ClickGate, GapOfExactlyTheIntervalIsDouble)
{
    Gate gate(0.5);
    ASSERT_TRUE(gate.click("a", 1.0));
    EXPECT_EQ(gate.click("b", 1.5), std::nullopt);
}

TEST(ClickGate, OnlyTheLatestSingleClickSettlesAndOnlyOnce)
{
    Gate gate(0.5);
    EXPECT_EQ(gate.click("first", 0.0), 1);
    EXPECT_EQ(gate.click("second", 2.0), 2);
    EXPECT_EQ(gate.settle(1), std::nullopt);
    EXPECT_EQ(gate.settle(2), "second");
    EXPECT_EQ(gate.settle(2), std::nullopt);
}

TEST(ClickGate, FlushHandsOutThePendingValueAndForgetsTheLastClick)
{
    Gate gate(0.5);
    const auto token = gate.click("a", 0.0);
    EXPECT_EQ(gate.flush(), "a");
    EXPECT_EQ(gate.settle(*token), std::nullopt);
    // The last click is forgotten, so a click right after is single.
    EXPECT_EQ(gate.click("b", 0.1), 3);
    gate.cancel();
    EXPECT_EQ(gate.settle(3), std::nullopt);
    EXPECT_EQ(gate.click("c", 0.2), 5);
}

TEST(ClickGate, FlushWithNothingPendingStillRetiresEarlierTokens)
{
    Gate gate(0.5);
    const auto token = gate.click("a", 0.0);
    ASSERT_EQ(gate.settle(*token), "a");
    EXPECT_EQ(gate.flush(), std::nullopt);
    EXPECT_EQ(gate.click("b", 5.0), 3);
}

TEST(ClickGate, DefaultIntervalIsTheApplicationDoubleClickInterval)
{
    EXPECT_DOUBLE_EQ(Gate().interval(), QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0);
}

// The owner's wait through settleLater, with a short real interval.
class ClickGateTimer : public ::testing::Test {
protected:
    void clickAndWait(const QString& value, int count = 1)
    {
        if (auto token = gate.click(value, Gate::uptime(), count))
            gate.settleLater(&owner, *token, [this](QString settled) { this->settled.append(settled); });
    }

    QObject owner;
    Gate gate{0.05};
    QStringList settled;
};

TEST_F(ClickGateTimer, SingleClickSettlesAfterTheInterval)
{
    clickAndWait("a");
    EXPECT_TRUE(settled.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settled.isEmpty(); }, 2000));
    EXPECT_EQ(settled, QStringList{"a"});
}

TEST_F(ClickGateTimer, DoubleClickSettlesNothing)
{
    clickAndWait("a");
    clickAndWait("b", 2);
    QTest::qWait(200);
    EXPECT_TRUE(settled.isEmpty());
}

TEST_F(ClickGateTimer, FlushedClickIsNotSettledAgainByTheLateTimer)
{
    clickAndWait("a");
    EXPECT_EQ(gate.flush(), "a");
    QTest::qWait(200);
    EXPECT_TRUE(settled.isEmpty());
}

// The gate outlives the owner here, so a timer that did not die with its owner would still find the
// click pending and settle it.
TEST(ClickGateTimerOwner, TimerDiesWithItsOwner)
{
    auto owner = std::make_unique<QObject>();
    Gate gate(0.02);
    bool called = false;
    gate.settleLater(owner.get(), *gate.click("a", 0.0), [&](QString) { called = true; });
    owner.reset();
    QTest::qWait(200);
    EXPECT_FALSE(called);
    EXPECT_EQ(gate.flush(), "a") << "the click was still pending, so only the owner's end kept it from settling";
}

} // namespace
} // namespace corvalen
