/*
 * Gives a pair's paths, display name and hash, in which a missing back counts differently from a
 * present one.
 */
#include "values/photo_pair.h"

namespace corvalen {

QStringList PhotoPair::urls() const
{
    QStringList result{m_front};
    if (m_back)
        result.append(*m_back);
    return result;
}

QString PhotoPair::displayName() const
{
    // Without a slash, lastIndexOf gives -1 and the whole string is returned.
    return m_front.sliced(m_front.lastIndexOf(u'/') + 1);
}

size_t qHash(const PhotoPair& pair, size_t seed) noexcept
{
    seed = qHash(pair.front(), seed);
    return pair.back() ? qHashMulti(seed, 1, *pair.back()) : qHashMulti(seed, 0);
}

} // namespace corvalen
