#pragma once
// What the tests of pages in the HTML viewer share: a folder of the test's
// own for the pages it writes and for the PDF file the PDF printer makes.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace htmlpagetest {

class PageFolderTest : public ::testing::Test {
  protected:
    // Writes a file of the test into the folder; its path.
    QString write(const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }
    // The file the PDF printer writes.
    QString pdf() const { return dir.filePath(QStringLiteral("pagina.pdf")); }

    QTemporaryDir dir;
};

}  // namespace htmlpagetest
