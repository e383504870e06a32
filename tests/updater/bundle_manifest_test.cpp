/*
 * Checks that the parser turns a well-formed manifest into entries and refuses texts that break
 * one of its rules.
 */
#include "updater/bundle_manifest.h"

#include <gmock/gmock.h>

namespace corvalen {
namespace {

// A complete header without entries; the tests append lines to it, so a refusal comes from the
// appended line.
const QByteArray head = "corvalen-manifest\t1\nidentifier\tcom.example\nversion\t2.0\n";
const QByteArray hash(64, 'a');

TEST(BundleManifestTest, ReadsFilesAndLinks)
{
    const auto manifest = BundleManifest::parse(head + "file\t" + hash + "\t755\tbin/corvalen\nlink\t../bin/corvalen\tlib/my app\n");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->identifier(), "com.example");
    EXPECT_EQ(manifest->version(), "2.0");
    // The mode text is read as octal, so 755 becomes 0755. A link line gives the target first and
    // the path second, and its entry has neither hash nor mode.
    EXPECT_EQ(manifest->entries().value("bin/corvalen"), (BundleManifest::Entry{false, hash, 0755, {}}));
    EXPECT_EQ(manifest->entries().value("lib/my app"), (BundleManifest::Entry{true, {}, 0, "../bin/corvalen"}));
}

TEST(BundleManifestTest, RefusesWhatCouldNameAnotherPlaceOrBeReadTwoWays)
{
    // A valid line up to its path. Appending a bad path, or the same good path twice, leaves just
    // that to refuse; the later rows spoil the hash, the mode, the link target or the keyword
    // instead.
    const QByteArray file = "file\t" + hash + "\t644\t";
    for (const QByteArray& text : {
             QByteArray("corvalen-manifest\t2\nidentifier\tx\nversion\t1\n"),
             QByteArray("corvalen-manifest\t1\nversion\t1\n" + file + "a\n"),
             QByteArray("corvalen-manifest\t1\nidentifier\tx\n" + file + "a\n"),
             head + file + "/etc/passwd\n",
             head + file + "../outside\n",
             head + file + "bin/../x\n",
             head + file + "./bin\n",
             head + file + "bin//x\n",
             head + file + "a\n" + file + "a\n",
             head + file + "MANIFEST.minisig\n",
             head + "file\t" + hash.left(63) + "\t644\ta\n",
             head + "file\t" + hash.toUpper() + "\t644\ta\n",
             head + "file\t" + hash + "\t9\ta\n",
             head + "link\t\ta\n",
             head + "identifier\ty\n",
             head + "other\ta\n",
         })
        EXPECT_FALSE(BundleManifest::parse(text)) << text.toStdString();
}

} // namespace
} // namespace corvalen
