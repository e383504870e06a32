/*
 * Checks the stages of finding the quarter turn that sets a picture upright, and then the whole
 * run. An image is shrunk, drawn as four copies turned by 0, 90, 180 and 270 degrees, cropped and
 * normalised into one batch of floats and put through a model, and the four rows of scores are
 * joined in a vote. The helpers work out the expected pixels and scores independently. The whole
 * run uses a small model that scores the red along each edge, so its right answer can be computed
 * by hand.
 */
#include "imaging/orientation_engine.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <cmath>

using namespace corvalen;

namespace {

const QString edgeModel = QStringLiteral(CORVALEN_FIXTURES_DIR "/orientation/edge_model.onnx");
constexpr int side = OrientationEngine::side;
constexpr int planeSize = side * side;
constexpr float mean[] = {0.485f, 0.456f, 0.406f};
constexpr float deviation[] = {0.229f, 0.224f, 0.225f};

// Scales the byte to 0..1, then subtracts the channel's mean and divides by its deviation. A red
// of 255 gives (1 - 0.485) / 0.229, about 2.249; a red of 0 gives about -2.118.
float normalised(int byte, int channel)
{
    return (float(byte) / 255.0f - mean[channel]) / deviation[channel];
}

int channelOf(QRgb pixel, int channel)
{
    return channel == 0 ? qRed(pixel) : channel == 1 ? qGreen(pixel) : qBlue(pixel);
}

// The pixel that a copy turned k quarter turns clockwise shows at (x, y).
QRgb turnedPixel(const QImage& image, int quarterTurns, int x, int y)
{
    const int w = image.width(), h = image.height();
    // For odd turns width and height swap, so x runs up to h and y up to w. One turn brings the
    // bottom-left pixel (0, h - 1) to the top-left corner; three turns bring (w - 1, 0) there.
    switch (quarterTurns) {
    case 1: return image.pixel(y, h - 1 - x);
    case 2: return image.pixel(w - 1 - x, h - 1 - y);
    case 3: return image.pixel(w - 1 - y, x);
    default: return image.pixel(x, y);
    }
}

// Dark, with a bright red band along one edge (0 top, 1 left, 2 bottom, 3 right), a quarter of the image deep.
QImage bandImage(QSize size, int edge)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    const int w = size.width(), h = size.height();
    // The order matches the edge model's classes: top, left, bottom, right. At 900 × 600, edge 3
    // is a strip 225 wide that starts at x = 675.
    const QRect bands[] = {{0, 0, w, h / 4}, {0, 0, w / 4, h}, {0, h - h / 4, w, h / 4}, {w - w / 4, 0, w / 4, h}};
    QPainter(&image).fillRect(bands[edge], QColor(255, 0, 0));
    return image;
}

// What the edge model computes, by hand: the mean red over each edge of a 4 × 4 grid of 96-pixel cells.
std::vector<std::vector<double>> edgeModelLogits(const std::vector<float>& batch)
{
    std::vector<std::vector<double>> logits;
    for (int copy = 0; copy < 4; ++copy) {
        // Each copy takes three planes in a row, red first, so copy 2 starts at 6 * planeSize.
        const float* red = batch.data() + size_t(copy) * 3 * planeSize;
        double cells[4][4] = {};
        // The fixed 96 relies on side being 384, which keeps both cell indexes within 0..3. Corner
        // cells count towards two edges.
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column)
                cells[row / 96][column / 96] += red[row * side + column] / (96.0 * 96.0);
        double top = 0, left = 0, bottom = 0, right = 0;
        for (int i = 0; i < 4; ++i) {
            top += cells[0][i] / 4;
            left += cells[i][0] / 4;
            bottom += cells[3][i] / 4;
            right += cells[i][3] / 4;
        }
        logits.push_back({top, left, bottom, right});
    }
    return logits;
}

} // namespace

TEST(OrientationEngine, ShrinksToAtMost512PixelsDroppingFractions)
{
    // 600 × 900 shrinks by 512 / 900, and 341.3 is cut to 341. 4000 × 3 would get a height of
    // 0.38, so a side never drops below 1 pixel.
    const struct {
        QSize image;
        QSize expected;
    } cases[] = {{{300, 200}, {300, 200}}, {{4000, 3000}, {512, 384}}, {{4000, 3}, {512, 1}}, {{600, 900}, {341, 512}}};
    for (const auto& c : cases) {
        QImage image(c.image, QImage::Format_RGB32);
        image.fill(Qt::gray);
        EXPECT_EQ(OrientationEngine::shrunk(image).size(), c.expected) << c.image.width() << "x" << c.image.height();
    }
    EXPECT_TRUE(OrientationEngine::shrunk(QImage()).isNull());
}

TEST(OrientationEngine, InputBatchHoldsTheFourTurnedCopiesCroppedAndNormalised)
{
    // At 416 pixels the copy is drawn unscaled, so each element comes from one known pixel: the
    // canvas starts 16 pixels inside the turned image.
    QImage image(OrientationEngine::drawnSide, OrientationEngine::drawnSide, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x + 2 * y) % 256, (x * y) % 256));
    const std::vector<float> batch = OrientationEngine::inputBatch(OrientationEngine::shrunk(image));
    ASSERT_EQ(batch.size(), size_t(4 * 3 * planeSize));
    int mismatches = 0;
    for (int copy = 0; copy < 4; ++copy)
        for (int channel = 0; channel < 3; ++channel)
            for (int row = 0; row < side; ++row)
                for (int column = 0; column < side; ++column) {
                    // The position is taken in the turned copy, with the 16-pixel margin added;
                    // 416 - 2 * 16 leaves the 384 of a side.
                    const QRgb pixel = turnedPixel(image, copy, column + 16, row + 16);
                    const float expected = normalised(channelOf(pixel, channel), channel);
                    const float actual = batch[size_t((copy * 3 + channel) * planeSize + row * side + column)];
                    // Every mismatch is counted but just the first five are printed, as one wrong
                    // step could spoil all 1,769,472 elements.
                    if (std::abs(actual - expected) > 1e-6f && mismatches++ < 5)
                        ADD_FAILURE() << "copy " << copy << " channel " << channel << " at " << column << ","
                                      << row << ": " << actual << " instead of " << expected;
                }
    EXPECT_EQ(mismatches, 0);
}

TEST(OrientationEngine, ACopyIsStretchedToFillTheWholeCanvas)
{
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const std::vector<float> batch = OrientationEngine::inputBatch(image);
    ASSERT_EQ(batch.size(), size_t(4 * 3 * planeSize));
    const int bytes[] = {10, 200, 30};
    for (int copy = 0; copy < 4; ++copy)
        for (int channel = 0; channel < 3; ++channel) {
            const auto plane = batch.begin() + (copy * 3 + channel) * planeSize;
            // The image is not square, so a copy drawn in proportion would leave part of the
            // canvas uncovered. With one flat colour, the lowest and highest value of a plane
            // reveal that.
            const auto [low, high] = std::minmax_element(plane, plane + planeSize);
            EXPECT_NEAR(*low, normalised(bytes[channel], channel), 1e-6) << copy << " " << channel;
            EXPECT_NEAR(*high, normalised(bytes[channel], channel), 1e-6) << copy << " " << channel;
        }
}

TEST(OrientationEngine, VoteAddsEachCopysProbabilitiesToTheCorrectionTheyImply)
{
    // Class 1 at k = 0, class 0 at k = 90, class 3 at k = 180 and class 2 at k = 270 all mean 90 degrees.
    const std::vector<std::vector<double>> logits{{0, 1, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 3}, {0, 0, 4, 0}};
    // One score s among three zeros has the softmax probability e^s / (e^s + 3). Class c in copy k
    // stands for (c + k) mod 4 quarter turns: class 3 in copy 2 gives 5 mod 4 = 1, which is 90
    // degrees.
    double sumOfWinning = 0;
    for (double strength : {1.0, 2.0, 3.0, 4.0})
        sumOfWinning += std::exp(strength) / (std::exp(strength) + 3);
    const auto result = OrientationEngine::vote(logits);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->degrees, 90);
    EXPECT_NEAR(result->confidence, sumOfWinning / 4, 1e-12);
}

TEST(OrientationEngine, VoteTiesGoToTheEarlierCorrectionAndEmptyResultsAreSkipped)
{
    constexpr double never = -1000; // a probability of exactly 0 after the softmax
    const struct {
        std::vector<std::vector<double>> logits;
        OrientationResult expected;
    } cases[] = {
        // 0: 1.5 and 90: 1.5 (the fourth copy gives nothing).
        {{{0, 0, never, never}, {0, never, never, 0}, {never, never, 0, 0}, {}}, {0, 0.5}},
        // 180: 1.5 and 270: 1.5, 0: 1.
        {{{never, never, 0, 0}, {never, 0, 0, never}, {0, 0, never, never}, {never, 0, never, never}}, {180, 1.5 / 4}},
    };
    for (const auto& c : cases) {
        const auto result = OrientationEngine::vote(c.logits);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->degrees, c.expected.degrees);
        // In the first case three copies voted, so 1.5 is divided by 3, not 4, and gives 0.5.
        EXPECT_DOUBLE_EQ(result->confidence, c.expected.confidence);
    }
    EXPECT_FALSE(OrientationEngine::vote({{}, {}, {}, {}}));
}

TEST(OrientationEngine, RotateQuartersMovesPixelsClockwise)
{
    // Three by two pixels, each of a different colour, so a mirrored or anticlockwise turn cannot
    // pass.
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(x * 80, y * 200, 7));
    for (int turns = 1; turns < 4; ++turns) {
        const QImage turned = OrientationEngine::rotateQuarters(image, turns * 90);
        ASSERT_EQ(turned.size(), turns == 2 ? image.size() : image.size().transposed()) << turns;
        for (int y = 0; y < turned.height(); ++y)
            for (int x = 0; x < turned.width(); ++x)
                EXPECT_EQ(turned.pixel(x, y), turnedPixel(image, turns, x, y)) << turns << " at " << x << "," << y;
    }
    EXPECT_TRUE(OrientationEngine::rotateQuarters(image, 45).isNull());
    EXPECT_EQ(OrientationEngine::rotateQuarters(image, -90), OrientationEngine::rotateQuarters(image, 270));
    // An equal cache key means the pixel data is shared, so a full turn copies nothing.
    EXPECT_EQ(OrientationEngine::rotateQuarters(image, 360).cacheKey(), image.cacheKey());
}

TEST(OrientationEngine, DetectRunsTheModelOverTheFourCopiesAndVotes)
{
    OrientationEngine engine(edgeModel);
    // A band at the top is upright; one on the left needs a quarter turn clockwise, and so on.
    const int expectedDegrees[] = {0, 90, 180, 270};
    for (int edge = 0; edge < 4; ++edge) {
        const QImage image = bandImage({900, 600}, edge);
        // With the band on the left, copy 0 scores class 1 highest, and copy 1, where the band has
        // moved to the top, class 0; both mean 90 degrees.
        const auto result = engine.detect(image);
        ASSERT_TRUE(result) << edge;
        EXPECT_EQ(result->degrees, expectedDegrees[edge]) << edge;
        const auto byHand =
            OrientationEngine::vote(edgeModelLogits(OrientationEngine::inputBatch(OrientationEngine::shrunk(image))));
        EXPECT_NEAR(result->confidence, byHand->confidence, 1e-5) << edge;
        EXPECT_GT(result->confidence, OrientationResult::minConfidence) << edge;
    }
}

TEST(OrientationEngine, AMissingModelIsLookedForOnlyOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("OrientationClassifier.onnx");
    OrientationEngine engine(path);
    // This call finds no file and the engine remembers that: with the model copied into place it
    // still gives nothing, while a new engine on the same path finds it.
    EXPECT_FALSE(engine.detect(bandImage({300, 200}, 0)));
    ASSERT_TRUE(QFile::copy(edgeModel, path));
    EXPECT_FALSE(engine.detect(bandImage({300, 200}, 0)));
    EXPECT_TRUE(OrientationEngine(path).detect(bandImage({300, 200}, 0)));
}

TEST(OrientationEngine, AModelThatCannotBeLoadedGivesNothing)
{
    QTemporaryDir dir;
    QFile broken(dir.filePath("broken.onnx"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is no model");
    broken.close();
    OrientationEngine engine(broken.fileName());
    EXPECT_FALSE(engine.detect(bandImage({300, 200}, 0)));
    // Here the model is good and the image is null, which must also give nothing.
    EXPECT_FALSE(OrientationEngine(edgeModel).detect(QImage()));
}

TEST(OrientationEngine, WithoutABundledModelEveryDetectionGivesNothing)
{
    if (!OrientationEngine::bundledModelPath().isEmpty())
        GTEST_SKIP() << "a classifier model is installed beside the tests";
    EXPECT_FALSE(OrientationEngine::shared().detect(bandImage({300, 200}, 0)));
    EXPECT_FALSE(OrientationEngine::shared().detect(bandImage({300, 200}, 1)));
}
