// SPDX-License-Identifier: MIT
// Lays a Markdown guide out as a PDF: larkway-helpdoc GUIDE.md OUTPUT.pdf
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Painting text into the PDF needs a QGuiApplication for fonts, so it is created before any
    // document or writer exists.
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Exactly two arguments are accepted; a wrong count exits with 2, which keeps usage errors
    // apart from the 1 returned for read or write failures.
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: larkway-helpdoc GUIDE.md OUTPUT.pdf\n");
        return 2;
    }
    QFile guide(arguments.at(1));
    if (!guide.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "larkway-helpdoc: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    QTextDocument document;
    // The guide is decoded as UTF-8 whatever the system locale is.
    document.setMarkdown(QString::fromUtf8(guide.readAll()));

    const QString output = arguments.at(2);
    // The parent folder of the output is created first; its result is ignored because any failure
    // shows up in the check after printing.
    QDir().mkpath(QFileInfo(output).absolutePath());
    QPdfWriter writer(output);
    writer.setTitle(QStringLiteral("Larkway Help"));
    writer.setCreator(QStringLiteral("Larkway"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    document.print(&writer);
    // Printing reports no error, so success is judged by the output existing as a non-empty file
    // afterwards.
    if (!QFileInfo(output).isFile() || QFileInfo(output).size() == 0) {
        std::fprintf(stderr, "larkway-helpdoc: could not write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
