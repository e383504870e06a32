/*
 * Checks PhotoPair, a front image path with an optional back. The name and id derive from the
 * front alone, while equality and hash use both paths, so two pairs can share an id and still be
 * different set members.
 */
#include "values/photo_pair.h"

#include <QSet>

#include <gmock/gmock.h>

#include <unordered_set>

using namespace corvalen;

TEST(PhotoPairTest, DerivedMembers)
{
    const PhotoPair single("/scans/IMG_0001_a.jpg");
    EXPECT_FALSE(single.hasBack());
    // Without a back the list holds just the front, not an empty second entry.
    EXPECT_EQ(single.urls(), QStringList{"/scans/IMG_0001_a.jpg"});
    EXPECT_EQ(single.displayName(), "IMG_0001_a.jpg");
    EXPECT_EQ(single.id(), "/scans/IMG_0001_a.jpg");

    const PhotoPair pair("/scans/x_a.jpg", "/scans/x_b.jpg");
    EXPECT_TRUE(pair.hasBack());
    EXPECT_EQ(pair.urls(), (QStringList{"/scans/x_a.jpg", "/scans/x_b.jpg"}));
    EXPECT_EQ(pair.displayName(), "x_a.jpg");
}

TEST(PhotoPairTest, EqualityAndHashCoverBothFields)
{
    const PhotoPair single("/scans/x_a.jpg");
    const PhotoPair pair("/scans/x_a.jpg", "/scans/x_b.jpg");
    const PhotoPair otherBack("/scans/x_a.jpg", "/scans/y_b.jpg");
    EXPECT_NE(single, pair);
    EXPECT_NE(pair, otherBack);
    EXPECT_EQ(pair, PhotoPair("/scans/x_a.jpg", "/scans/x_b.jpg"));
    EXPECT_EQ(single.id(), pair.id()); // the identity is the front alone

    const QSet<PhotoPair> set{single, pair, otherBack, PhotoPair("/scans/x_a.jpg", "/scans/x_b.jpg")};
    // Four entries, one of them a repeat of pair; the three left share the same front.
    EXPECT_EQ(set.size(), 3);
    // The same check through std::hash, this time repeating single.
    const std::unordered_set<PhotoPair> stdSet{single, pair, otherBack, PhotoPair("/scans/x_a.jpg")};
    EXPECT_EQ(stdSet.size(), 3u);
    // An empty back differs from no back.
    EXPECT_NE(qHash(single), qHash(PhotoPair("/scans/x_a.jpg", QString())));
}
