#include "values/native_path.h"

#include <gtest/gtest.h>

namespace corvalen {
namespace {

// Every name the file system may hold comes back byte for byte; names that are UTF-8 read as Qt reads them.
TEST(NativePath, EveryNameComesBackByteForByte)
{
    const QList<QByteArray> names{
        "plain.jpg",
        "f\xc3\xaate \xf0\x9f\x98\x80.jpg", // valid two- and four-byte sequences
        "f\xeate.jpg",                       // a Latin-1 byte
        "\xc0\xaf.jpg",                      // an overlong slash
        "\xed\xa0\x80.jpg",                  // a surrogate written as UTF-8
        "cut\xe2\x82",                       // a sequence cut short at the end
        "\xff\xfe\x80",
        "\xef\xbf\xbd.jpg",                  // U+FFFD itself, valid
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QString decoded = NativePath::decode(name);
        EXPECT_EQ(NativePath::encode(decoded), name);
        EXPECT_EQ(NativePath::fromRecordText(NativePath::toRecordText(decoded)), decoded);
        if (QString::fromUtf8(name).toUtf8() == name) {
            EXPECT_EQ(decoded, QString::fromUtf8(name));
        }
    }
}

} // namespace
} // namespace corvalen
