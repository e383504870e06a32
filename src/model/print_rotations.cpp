/*
 * Keeps the rotation shown for each side of the loaded print, which both hand turns and classifier
 * verdicts can change. Loading a print resets the marks of who turned what; the upright check then
 * applies a cached verdict at once or queues a check whose result arrives later. Two serials sort
 * out late results: the load serial ties a turn to the load it was asked for, the image serial
 * ties a verdict to the file contents it judged.
 */
#include "model/print_rotations.h"

#include "imaging/auto_orient.h"

#include <algorithm>
#include <utility>

namespace corvalen {

PrintRotations::PrintRotations(ImageLoader& images, OrientationChecks::Detector detector, QObject* parent)
    : QObject(parent)
    , m_checks(std::make_unique<OrientationChecks>(this, images, std::move(detector)))
{
}

PrintRotations::~PrintRotations()
{
    // Checks under way post to this object: stop them first.
    m_checks.reset();
}

PhotoRotation PrintRotations::rotation(PrintSide side) const
{
    return side == PrintSide::front ? m_frontRotation : m_backRotation;
}

PhotoRotation PrintRotations::visualRotation(PrintSide side) const
{
    return side == PrintSide::front ? m_frontRotation.delta(m_frontBaseRotation)
                                    : m_backRotation.delta(m_backBaseRotation);
}

void PrintRotations::setFrontRotation(PhotoRotation rotation)
{
    if (m_frontRotation == rotation)
        return;
    m_frontRotation = rotation;
    Q_EMIT frontRotationChanged();
}

void PrintRotations::setBackRotation(PhotoRotation rotation)
{
    if (m_backRotation == rotation)
        return;
    m_backRotation = rotation;
    Q_EMIT backRotationChanged();
}

void PrintRotations::setSideRotation(PrintSide side, PhotoRotation rotation)
{
    side == PrintSide::front ? setFrontRotation(rotation) : setBackRotation(rotation);
}

void PrintRotations::setAutoTurnedSides(SideSet sides)
{
    if (m_autoTurnedSides == sides)
        return;
    m_autoTurnedSides = std::move(sides);
    Q_EMIT autoTurnedSidesChanged();
}

void PrintRotations::load(PhotoRotation front, PhotoRotation back, qint64 panelSerial)
{
    m_loadSerial = panelSerial;
    m_frontBaseRotation = front;
    m_backBaseRotation = back;
    Q_EMIT frontBaseRotationChanged();
    Q_EMIT backBaseRotationChanged();
    setFrontRotation(front);
    setBackRotation(back);
    // Turns meant to survive a rescan must be read with handTurns before load and given back with
    // keepHandTurns after it, since the marks go here.
    m_handTurnedSides.clear();
    setAutoTurnedSides({});
}

void PrintRotations::turnRight(PrintSide side) { turnByHand(side, rotation(side).turnedRight()); }
void PrintRotations::turnLeft(PrintSide side) { turnByHand(side, rotation(side).turnedLeft()); }

QHash<QString, PhotoRotation> PrintRotations::handTurns(const PhotoPair& pair) const
{
    QHash<QString, PhotoRotation> turns;
    if (m_handTurnedSides.contains(PrintSide::front))
        turns.insert(pair.front(), m_frontRotation);
    if (pair.back() && m_handTurnedSides.contains(PrintSide::back))
        turns.insert(*pair.back(), m_backRotation);
    return turns;
}

// The lookup goes by file, not by side: a file that was the back and is now the front brings its
// turn along.
void PrintRotations::keepHandTurns(const PhotoPair& pair, const QHash<QString, PhotoRotation>& turns)
{
    if (const auto front = turns.constFind(pair.front()); front != turns.cend())
        turnByHand(PrintSide::front, *front);
    if (pair.back())
        if (const auto back = turns.constFind(*pair.back()); back != turns.cend())
            turnByHand(PrintSide::back, *back);
}

void PrintRotations::turnByHand(PrintSide side, PhotoRotation rotation)
{
    m_handTurnedSides.insert(side);
    // Edited as a copy because the setter compares with the member: changed in place, the two
    // would be equal and no signal would fire.
    SideSet automatic = m_autoTurnedSides;
    automatic.remove(side);
    setAutoTurnedSides(std::move(automatic));
    setSideRotation(side, rotation);
}

void PrintRotations::checkUpright(const PhotoPair& pair, qint64 imageSerial)
{
    const qint64 serialAtStart = m_loadSerial;
    QList<std::pair<PrintSide, QString>> sides{{PrintSide::front, pair.front()}};
    if (pair.back())
        sides.append({PrintSide::back, *pair.back()});
    for (const auto& [side, file] : sides) {
        if (const auto cached = m_verdicts.constFind(file); cached != m_verdicts.cend()) {
            applyVerdict(side, *cached, serialAtStart);
            continue;
        }
        m_checks->check(file, [this, side, file, serialAtStart, imageSerial](const OrientationResult& result) {
            if (judgedOldImage(file, imageSerial))
                return;
            // The verdict is cached even if another print is shown by now; only the turn depends
            // on the load.
            m_verdicts.insert(file, result);
            applyVerdict(side, result, serialAtStart);
        });
    }
}

void PrintRotations::dropVerdicts(const QStringList& files, qint64 imageSerial)
{
    for (const QString& file : files) {
        m_verdicts.remove(file);
        // The mark outlives the verdict, so a check still under way is recognised when it reports.
        m_verdictDroppedAt.insert(file, imageSerial);
    }
}

void PrintRotations::dropAllVerdicts(qint64 imageSerial)
{
    m_verdicts.clear();
    // The mark for all files, taken at a later image serial, covers these older ones.
    m_verdictDroppedAt.clear();
    m_allVerdictsDroppedAt = imageSerial;
}

bool PrintRotations::judgedOldImage(const QString& file, qint64 imageSerialAtStart) const
{
    // The later of the two drops counts. With a drop at serial 5, a check begun at 4 is stale (5 >
    // 4), while one begun at 5 already saw the new image and is kept.
    return std::max(m_allVerdictsDroppedAt, m_verdictDroppedAt.value(file, 0)) > imageSerialAtStart;
}

void PrintRotations::applyVerdict(PrintSide side, const OrientationResult& result, qint64 serialAtStart)
{
    if (!AutoOrient::shouldApply(result, serialAtStart, m_loadSerial, m_handTurnedSides.contains(side)))
        return;
    setSideRotation(side, AutoOrient::applied(rotation(side), result.degrees));
    SideSet automatic = m_autoTurnedSides;
    automatic.insert(side);
    setAutoTurnedSides(std::move(automatic));
}

} // namespace corvalen
