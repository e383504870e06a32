#pragma once

#include "imaging/orientation_result.h"
#include "model/orientation_checks.h"
#include "values/photo_pair.h"
#include "values/photo_rotation.h"
#include "values/print_side.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvalen {

class ImageLoader;

using SideSet = QSet<PrintSide>;

// The rotations of the shown print's two sides: the ones their files had when loaded, the ones shown
// and saved, and which sides the user or the classifier turned. Holds the classifier's verdicts by
// file, so a print seen before is turned at once. A change signal fires only when its value changed.
class PrintRotations final : public QObject {
    Q_OBJECT

public:
    // Without a detector, the application's shared classifier. The loader must outlive this object.
    PrintRotations(ImageLoader& images, OrientationChecks::Detector detector, QObject* parent = nullptr);
    // Drops checks not yet started and waits for those under way.
    ~PrintRotations() override;

    PhotoRotation frontRotation() const { return m_frontRotation; }
    PhotoRotation backRotation() const { return m_backRotation; }
    PhotoRotation frontBaseRotation() const { return m_frontBaseRotation; }
    PhotoRotation backBaseRotation() const { return m_backBaseRotation; }
    const SideSet& autoTurnedSides() const { return m_autoTurnedSides; }
    PhotoRotation rotation(PrintSide side) const;
    // The turn of a side relative to the rotation its file had when loaded.
    PhotoRotation visualRotation(PrintSide side) const;

    // A print was loaded (with the model's panel serial of that load): both sides show their files'
    // rotations and no side counts as turned.
    void load(PhotoRotation front, PhotoRotation back, qint64 panelSerial);
    // A hand turn is final for the loaded print: no proposal turns that side afterwards.
    void turnRight(PrintSide side);
    void turnLeft(PrintSide side);
    // The rotations the user turned the loaded print's sides to, by file; and those turns given back
    // to the sides of a newly loaded print that show the same files (a rescan shows the print anew).
    QHash<QString, PhotoRotation> handTurns(const PhotoPair& pair) const;
    void keepHandTurns(const PhotoPair& pair, const QHash<QString, PhotoRotation>& turns);

    // Asks the classifier about the loaded print's sides, or takes its cached verdicts. A proposal
    // turns a side only while the same load is shown.
    void checkUpright(const PhotoPair& pair, qint64 imageSerial);
    // Verdicts go when files change; a check that began before then judged the old image, so its late
    // result is dropped too. Called with the image serial after it was raised.
    void dropVerdicts(const QStringList& files, qint64 imageSerial);
    void dropAllVerdicts(qint64 imageSerial);

Q_SIGNALS:
    void frontRotationChanged();
    void backRotationChanged();
    void frontBaseRotationChanged();
    void backBaseRotationChanged();
    void autoTurnedSidesChanged();

private:
    void setFrontRotation(PhotoRotation rotation);
    void setBackRotation(PhotoRotation rotation);
    void setSideRotation(PrintSide side, PhotoRotation rotation);
    void setAutoTurnedSides(SideSet sides);
    void turnByHand(PrintSide side, PhotoRotation rotation);
    bool judgedOldImage(const QString& file, qint64 imageSerialAtStart) const;
    void applyVerdict(PrintSide side, const OrientationResult& result, qint64 serialAtStart);

    PhotoRotation m_frontRotation;
    PhotoRotation m_backRotation;
    PhotoRotation m_frontBaseRotation;
    PhotoRotation m_backBaseRotation;
    SideSet m_autoTurnedSides;
    SideSet m_handTurnedSides;
    qint64 m_loadSerial = 0;
    QHash<QString, OrientationResult> m_verdicts;
    // The image serial at which each file's verdict, or all of them, were last dropped.
    QHash<QString, qint64> m_verdictDroppedAt;
    qint64 m_allVerdictsDroppedAt = 0;

    // Declared last so it stops, and waits for its work, before anything above goes.
    std::unique_ptr<OrientationChecks> m_checks;
};

} // namespace corvalen
