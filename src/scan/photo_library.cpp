/*
 * Turns a folder listing into a queue of photos in which a paired front carries its back. scan
 * reads the names, sorts them, lets pairNames match their stems, and walks the sorted names again,
 * so a pair stands where its front sorts. Sorting comes first because pairNames settles ties by
 * list order. Case is ignored for extensions and sorting but counts when suffixes and stems are
 * matched.
 */
#include "scan/photo_library.h"
#include "values/native_path.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <memory>

#include <dirent.h>

namespace corvalen::PhotoLibrary {

namespace {

// Names are compared as canonically equivalent texts, so a stem written decomposed on disk still
// finds its precomposed twin.
QString canonical(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// The stem without the back suffix, when the stem ends with it and is longer; both canonical.
std::optional<QString> backBase(const QString& stemText, const QString& backSuffix)
{
    // With the suffix _b, IMG_b gives IMG, while a stem that is just _b is no back, as its base
    // would be empty.
    if (backSuffix.isEmpty() || stemText.size() <= backSuffix.size() || !stemText.endsWith(backSuffix))
        return std::nullopt;
    return stemText.chopped(backSuffix.size());
}

// Lower-cased, canonical, in code points: the plain-text order of the queue.
std::u32string sortKey(const QString& name)
{
    // Code points order differently from UTF-16 units: U+1F600 comes after U+FB01 here, while its
    // first surrogate, D83D, would put it before.
    const QList<uint> points = canonical(name.toLower()).toUcs4();
    return std::u32string(points.begin(), points.end());
}

void sortNames(QStringList& names)
{
    QList<std::pair<std::u32string, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& name : names)
        keyed.append({sortKey(name), name});
    // Stable, so names with equal keys, such as A.jpg and a.jpg, keep the order of the listing.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = keyed[i].second;
}

QStringList visibleEntries(const QString& folder)
{
    // Every entry's name, broken links and other special entries too: nothing is tested for being a file,
    // so nothing is looked up beyond the folder's own listing (a large folder is reopened at each start).
    QStringList names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(NativePath::encode(folder).constData()), closedir);
    if (!listing)
        return names;
    while (const dirent* entry = readdir(listing.get())) {
        // Skips the entries . and .. along with hidden files.
        if (entry->d_name[0] == '.')
            continue;
        const QString name = NativePath::decode(entry->d_name);
        if (isSupported(name))
            names.append(name);
    }
    return names;
}

QString location(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

const QSet<QString>& supportedExtensions()
{
    static const QSet<QString> extensions{"jpg", "jpeg", "tif", "tiff", "png", "heic", "heif"};
    return extensions;
}

QString stem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

bool isSupported(const QString& location)
{
    const QString name = location.sliced(location.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the start marks a hidden name, not an extension, so .jpg alone is refused.
    if (dot <= 0)
        return false;
    return supportedExtensions().contains(name.sliced(dot + 1).toLower());
}

PairingResult pairNames(const QStringList& names, const QString& frontSuffix, const QString& backSuffix)
{
    QHash<QString, QString> nameOfStem;
    // A later name replaces an earlier one with the same stem: of a.jpg and a.tif in that order,
    // only a.tif can become a front.
    for (const QString& name : names)
        nameOfStem.insert(canonical(stem(name)), name);
    if (backSuffix.isEmpty())
        return {{}, names};

    const QString back = canonical(backSuffix);
    const QString front = canonical(frontSuffix);
    PairingResult result;
    QSet<QString> used;
    for (const QString& name : names) {
        const auto base = backBase(canonical(stem(name)), back);
        if (!base)
            continue;
        // With front suffix _a and back suffix _b, IMG_b looks for IMG_a and then for plain IMG.
        auto candidate = nameOfStem.constFind(*base + front);
        if (candidate == nameOfStem.cend() && !front.isEmpty())
            candidate = nameOfStem.constFind(*base);
        // A name joins one pair at most. With no front suffix, the stems a, a_b and a_b_b pair a
        // with a_b, and a_b_b stays single because a_b is taken. The comparison with name keeps a
        // file from pairing with itself when both suffixes are equal.
        if (candidate == nameOfStem.cend() || *candidate == name || used.contains(*candidate) || used.contains(name))
            continue;
        result.pairs.append({*candidate, name});
        used.insert(*candidate);
        used.insert(name);
    }
    for (const QString& name : names) {
        if (!used.contains(name))
            result.singles.append(name);
    }
    return result;
}

QList<PhotoPair> scan(const QString& folder, const QString& frontSuffix, const QString& backSuffix,
                      bool includeOrphanBacks)
{
    QStringList names = visibleEntries(folder);
    sortNames(names);
    const PairingResult pairing = pairNames(names, frontSuffix, backSuffix);

    QHash<QString, QString> backOfFront;
    QSet<QString> backs;
    for (const NamePair& pair : pairing.pairs) {
        backOfFront.insert(pair.front, pair.back);
        backs.insert(pair.back);
    }
    const QString back = canonical(backSuffix);
    QList<PhotoPair> queue;
    for (const QString& name : names) {
        // A paired back is skipped, as it is queued with its front. A lone back is known by its
        // stem alone; with an empty back suffix there are none, so every name is queued.
        if (const auto found = backOfFront.constFind(name); found != backOfFront.cend())
            queue.append(PhotoPair(location(folder, name), location(folder, *found)));
        else if (backs.contains(name))
            continue;
        else if (includeOrphanBacks || !backBase(canonical(stem(name)), back))
            queue.append(PhotoPair(location(folder, name)));
    }
    return queue;
}

} // namespace corvalen::PhotoLibrary
